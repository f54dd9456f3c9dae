// XML-RPC calls as WordPress reads them, and its answers and faults read back.
#include "wordpress/xml_rpc.h"

#include <gtest/gtest.h>

namespace kc::wordpress {
namespace {

TEST(XmlRpc, ACallCarriesEveryKindOfValueEscaped)
{
    // One call covers int, string, struct, bool, array and base64. The string carries the four
    // markup characters plus a 0x01 control byte, and the base64 bytes are built with length 3 so
    // their embedded zero byte survives.
    const std::string call = XmlRpcCall("wp.newPost",
        {XmlRpcValue::Int(1), XmlRpcValue::String("a<b>&\"c\x01"),
            XmlRpcValue::Struct(
                {{"sticky", XmlRpcValue::Bool(true)}, {"terms", XmlRpcValue::Array({XmlRpcValue::Int(3)})},
                    {"bits", XmlRpcValue::Base64(std::string("\xFF\x00z", 3))}})});
    EXPECT_NE(call.find("<methodName>wp.newPost</methodName>"), std::string::npos);
    EXPECT_NE(call.find("<value><int>1</int></value>"), std::string::npos);
    // The four markup characters become entities, and the control byte is removed entirely, since
    // it cannot appear in XML.
    EXPECT_NE(call.find("<string>a&lt;b&gt;&amp;&quot;c</string>"), std::string::npos) << "a control character left in";
    EXPECT_NE(call.find("<member><name>sticky</name><value><boolean>1</boolean></value></member>"), std::string::npos);
    EXPECT_NE(call.find("<array><data><value><int>3</int></value></data></array>"), std::string::npos);
    // Three bytes encode to exactly four characters with no '=' padding.
    EXPECT_NE(call.find("<base64>/wB6</base64>"), std::string::npos);
}

TEST(XmlRpc, AnswersFaultsAndWhatIsNeither)
{
    // The answer is an array holding one struct, laid out with indentation and newlines between
    // tags that the reader must skip.
    const XmlRpcAnswer blogs = ParseXmlRpcAnswer(R"(<?xml version="1.0" encoding="UTF-8"?>
<methodResponse>
  <params>
    <param>
      <value>
      <array><data>
  <value><struct>
  <member><name>isAdmin</name><value><boolean>1</boolean></value></member>
  <member><name>url</name><value><string>http://127.0.0.1:8091/</string></value></member>
  <member><name>blogid</name><value><string>1</string></value></member>
  <member><name>blogName</name><value><string>测试 &amp; &#x1F600;</string></value></member>
  <member><name>plain</name><value>bare text</value></member>
  <member><name>empty</name><value><string/></value></member>
</struct></value>
</data></array>
      </value>
    </param>
  </params>
</methodResponse>)");
    ASSERT_TRUE(blogs.ok);
    ASSERT_EQ(blogs.value.items.size(), 1u);
    const XmlRpcValue& blog = blogs.value.items[0];
    EXPECT_TRUE(blog.Member("isAdmin")->Truth());
    // blogid arrives as the string "1", yet Number() still yields 1, so numbers are read from
    // string values too.
    EXPECT_EQ(blog.Member("blogid")->Number(), 1);
    // Both the named entity and the hex character reference are decoded, the latter into four
    // UTF-8 bytes.
    EXPECT_EQ(blog.Text("blogName"), "测试 & \xF0\x9F\x98\x80");
    // A value with no type tag is read as its bare text.
    EXPECT_EQ(blog.Text("plain"), "bare text");
    EXPECT_EQ(blog.Text("empty"), "");

    // A fault is reported through fault, faultCode and faultString, and leaves ok false.
    const XmlRpcAnswer fault = ParseXmlRpcAnswer("<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                                                 "<member><name>faultCode</name><value><int>403</int></value></member>"
                                                 "<member><name>faultString</name><value><string>Incorrect username "
                                                 "or password.</string></value></member></struct></value></fault>"
                                                 "</methodResponse>");
    EXPECT_TRUE(fault.fault);
    EXPECT_FALSE(fault.ok);
    EXPECT_EQ(fault.faultCode, 403);
    EXPECT_EQ(fault.faultString, "Incorrect username or password.");

    // Empty input, an HTML page, a response cut off mid-struct and a plain-text refusal must all
    // come back as neither an answer nor a fault.
    for (const char* neither : {"", "<html><body>404</body></html>", "<methodResponse><params><param><value><struct>",
             "XML-RPC server accepts POST requests only."}) {
        const XmlRpcAnswer answer = ParseXmlRpcAnswer(neither);
        EXPECT_FALSE(answer.ok || answer.fault) << neither;
    }
}

TEST(XmlRpc, DeepNestingIsNoAnswer)
{
    // The input has two hundred nested value/array/data levels that are never closed, and parsing
    // it must still return with ok false.
    std::string deep = "<methodResponse><params><param>";
    for (int i = 0; i < 200; ++i)
        deep += "<value><array><data>";
    const XmlRpcAnswer answer = ParseXmlRpcAnswer(deep);
    EXPECT_FALSE(answer.ok);
}

TEST(Base64, RoundTripsBytes)
{
    // The lengths 0 to 3 cover every padding case: none, two '=', one '=' and none again. The last
    // entry, built with length 4, adds zero and high-bit bytes.
    for (const std::string& bytes :
        {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\x00\xFF\x10\x80", 4)}) {
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
    }
    EXPECT_EQ(EncodeBase64("Man"), "TWFu");
    // The CR LF line break inside the encoded text is skipped during decoding.
    EXPECT_EQ(DecodeBase64("TW\r\nFu"), "Man");
    // Input with characters outside the alphabet decodes to an empty string, the same result as
    // for empty input.
    EXPECT_EQ(DecodeBase64("not base64!"), "");
}

} // namespace
} // namespace kc::wordpress
