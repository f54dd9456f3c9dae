// JsonText and JsonDoc over fuzzed text.
//
// Properties: Scan and Parse agree on what is JSON; every node of the scanned tree is found by the path that
// names it (elements "[n]", keys in quotes), with the scanner's text and number of children; the JSON an
// object or array gives back parses again to the same subtree (names, texts, kinds, shape), which is the
// write -> read agreement the reader allows; GetValue of a top-level key agrees with the path look-up.
//
// Input: the text.
#include "text/json_doc.h"
#include "text/json_text.h"

#include "fuzz_input.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kc::text;
using kc::fuzz::Check;
using kc::fuzz::CheckEqual;

constexpr size_t kMostChecked = 200; // nodes looked up by path per input, so a large tree stays quick

// Whether the subtree at a of one tree and at b of another have the same names, texts, kinds and shape.
bool SameTree(const std::vector<JsonNode>& x, uint32_t a, const std::vector<JsonNode>& y, uint32_t b)
{
    const JsonNode& p = x[a];
    const JsonNode& q = y[b];
    if (p.kind != q.kind || p.text != q.text || p.children.size() != q.children.size())
        return false;
    for (size_t i = 0; i < p.children.size(); ++i)
        if (x[p.children[i]].name != y[q.children[i]].name || !SameTree(x, p.children[i], y, q.children[i]))
            return false;
    return true;
}

// Walks the tree from the root with each node's path, checking the look-ups against the scanned nodes.
class Walker {
public:
    Walker(std::string_view json, const std::vector<JsonNode>& nodes, const JsonDoc& doc)
        : m_json(json)
        , m_nodes(nodes)
        , m_doc(doc)
    {
    }

    void Visit(uint32_t index, const std::string& path)
    {
        if (m_checked++ >= kMostChecked)
            return;
        const JsonNode& node = m_nodes[index];
        Check(m_doc.Count(path) == static_cast<int>(node.children.size()), "Count gives the children");
        const std::string text = m_doc.GetText(path);
        if (node.kind == JsonNode::kValue) {
            CheckEqual(text, node.text, "GetText gives a value's text");
        } else {
            CheckEqual(text, m_json.substr(node.begin, node.end - node.begin), "GetText gives a container as written");
            std::vector<JsonNode> again;
            Check(JsonText().Scan(text, again), "a container's text is JSON");
            Check(SameTree(m_nodes, index, again, 0), "a container's text reads back as the same subtree");
        }
        std::vector<std::string> seen;
        for (const uint32_t child : node.children) {
            const std::string& name = m_nodes[child].name;
            // Only the first member of a name is reachable, and a name with a quote cannot be written.
            if (node.kind == JsonNode::kObject
                && (name.find('"') != std::string::npos || std::find(seen.begin(), seen.end(), name) != seen.end()))
                continue;
            seen.push_back(name);
            const std::string segment = node.kind == JsonNode::kArray ? name : "\"" + name + "\"";
            Visit(child, path.empty() ? segment : path + "." + segment);
        }
    }

private:
    std::string_view m_json;
    const std::vector<JsonNode>& m_nodes;
    const JsonDoc& m_doc;
    size_t m_checked = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    const std::string_view json = in.Rest();
    std::vector<JsonNode> nodes;
    const bool scanned = JsonText().Scan(json, nodes);
    JsonDoc doc;
    Check(doc.Parse(json) == scanned, "Parse and Scan agree");
    if (!scanned) {
        Check(nodes.empty() && doc.Count({}) == 0 && doc.GetText({}).empty(), "no JSON leaves an empty tree");
        return 0;
    }
    for (const JsonNode& node : nodes)
        Check(node.begin <= node.end && node.end <= json.size(), "node spans lie in the text");
    Walker(json, nodes, doc).Visit(0, {});
    for (const uint32_t child : nodes[0].children) {
        const std::string& key = nodes[child].name;
        if (nodes[0].kind == JsonNode::kObject && key.find('"') == std::string::npos)
            CheckEqual(JsonText().GetValue(json, key), doc.GetText("\"" + key + "\""), "GetValue agrees with GetText");
    }
    return 0;
}
