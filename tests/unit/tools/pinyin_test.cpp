// Chinese text to pinyin: the reading table, the four case modes, first letters, where separators go, lines,
// characters without a reading, and the letters-only filter.
#include "http/traditional_chinese.h"
#include "text/literal.h"
#include "tools/pinyin.h"
#include "tools/pinyin_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

using kc::text::FromUtf8;
using kc::text::ToUtf8;
using kc::tools::ToPinyin;

std::string Pinyin(const char* utf8, int mode, bool initials = false)
{
    return ToUtf8(ToPinyin(FromUtf8(utf8), mode, initials, " "));
}

struct ReadingCase {
    const char* gbk; // two bytes
    const char* reading;
};

TEST(PinyinTable, ReadsTheCornersOfTheRangeAndNothingOutsideIt)
{
    const ReadingCase cases[] = {
        {"\xB0\xA1", "a"}, // 啊, the first cell
        {"\xD6\xD0", "zhong"}, // 中
        {"\xB9\xFA", "guo"}, // 国
        {"\xC2\xCC", "lv"}, // 绿: u with diaeresis is v
        {"\xC5\xAE", "nv"}, // 女
        {"\xC2\xD4", "lve"}, // 略
        {"\xC5\xB0", "nve"}, // 虐
        {"\xD7\xF9", "zuo"}, // 座, the last of level 1
        {"\xD8\xA1", "chu"}, // 亍, the first of level 2
        {"\xF7\xFE", "zha"}, // 齄, the last cell
        {"\xD7\xFA", ""}, // an empty cell of the range
        {"\xA3\xAC", ""}, // the full-width comma
        {"\xAF\xA1", ""}, // below the range
        {"\xF8\xA1", ""}, // above it
        {"\x86\xAA", ""}, // 啰: GBK, not GB2312
    };
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(kc::tools::PinyinReading(c.gbk), c.reading) << c.reading;
    }
}

TEST(PinyinTable, EveryCharacterOfTheRangeHasALetterReading)
{
    int characters = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string_view reading
                = kc::tools::Gb2312Reading(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (lead == 0xD7 && trail >= 0xFA) {
                EXPECT_TRUE(reading.empty());
                continue;
            }
            ASSERT_FALSE(reading.empty()) << std::hex << lead << trail;
            for (char c : reading)
                ASSERT_TRUE(c >= 'a' && c <= 'z') << reading;
            ++characters;
        }
    }
    EXPECT_EQ(characters, 6763);
}

struct ModeCase {
    const char* input;
    int mode;
    bool initials;
    const char* expected;
};

TEST(ToPinyin, CaseModesFirstLettersAndSeparators)
{
    using namespace kc::tools;
    const ModeCase cases[] = {
        {"中国", kPinyinLower, false, "zhong guo"},
        {"中国abc人", kPinyinLower, false, "zhong guo abc ren"},
        {"中国abc人", kPinyinFirstCapital, false, "Zhong guo abc ren"},
        {"中国abc人", kPinyinEachCapital, false, "Zhong Guo abc Ren"},
        {"中国abc人", kPinyinUpper, false, "ZHONG GUO abc REN"},
        {"中国abc人", kPinyinLower, true, "z g abc r"},
        {"中国abc人", kPinyinFirstCapital, true, "Z g abc r"},
        {"中国人", kPinyinUpper, true, "Z G R"},
        {"中，国", kPinyinLower, false, "zhong ， guo"},
        {"中国1", kPinyinLower, false, "zhong guo 1"},
        // A neighbour without a reading gets a separator on the converted side only.
        {"a中 国b", kPinyinLower, false, "a zhong   guo b"},
        {"abc", kPinyinLower, false, "abc"},
        {"", kPinyinLower, false, ""},
        // Characters outside GB2312 pass whole, a four-byte one included.
        {"啰中😀", kPinyinLower, false, "啰 zhong 😀"},
        {"中国", kPinyinNone, false, ""},
        {"中国", 5, false, ""},
        {"中国", -1, false, ""},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(Pinyin(c.input, c.mode, c.initials), c.expected) << c.input << " mode " << c.mode;
    }
}

TEST(ToPinyin, KeepsLinesAndCapitalisesOnlyTheFirstReadingOfTheText)
{
    using namespace kc::tools;
    const ModeCase cases[] = {
        {"中国\r\n人", kPinyinFirstCapital, false, "Zhong guo\r\nren"},
        {"中国\n人", kPinyinFirstCapital, false, "Zhong guo\r\nren"},
        {"中\r国", kPinyinLower, false, "zhong\r\nguo"},
        {"中国\r\n", kPinyinLower, false, "zhong guo\r\n"},
        {"\r\n\r\n中", kPinyinEachCapital, false, "\r\n\r\nZhong"},
        {"ab\r\n中", kPinyinLower, false, "ab\r\nzhong"},
        // The first reading of the text, not of the first line that has text.
        {"abc\r\n中国", kPinyinFirstCapital, false, "abc\r\nZhong guo"},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(Pinyin(c.input, c.mode, c.initials), c.expected) << c.input;
    }
}

TEST(ToPinyin, TakesAnySeparatorAndNeverCutsADamagedCharacter)
{
    EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8("中国abc"), kc::tools::kPinyinLower, false, "-")), "zhong-guo-abc");
    EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8("中国"), kc::tools::kPinyinLower, false, "")), "zhongguo");
    // A lead byte at the very end stands alone and is copied.
    EXPECT_EQ(ToPinyin(FromUtf8("中") + "\xB0", kc::tools::kPinyinLower, false, " "), "zhong \xB0");
}

// Common words whose characters have several readings, with the reading of the word (standard Putonghua).
struct PhraseCase {
    const char* phrase;
    const char* reading;
};
// clang-format off
const PhraseCase kPolyphonePhrases[] = {
    {"重庆", "chong qing"}, {"重要", "zhong yao"}, {"重新", "chong xin"}, {"重复", "chong fu"}, {"重量", "zhong liang"},
    {"严重", "yan zhong"}, {"重叠", "chong die"}, {"银行", "yin hang"}, {"行业", "hang ye"}, {"行长", "hang zhang"},
    {"行走", "xing zou"}, {"旅行", "lv xing"}, {"自行车", "zi xing che"}, {"行情", "hang qing"}, {"银行家", "yin hang jia"},
    {"长大", "zhang da"}, {"长城", "chang cheng"}, {"成长", "cheng zhang"}, {"长度", "chang du"}, {"校长", "xiao zhang"},
    {"长江", "chang jiang"}, {"长辈", "zhang bei"}, {"长跑", "chang pao"}, {"乐器", "yue qi"}, {"音乐", "yin yue"},
    {"快乐", "kuai le"}, {"乐观", "le guan"}, {"乐曲", "yue qu"}, {"还是", "hai shi"}, {"归还", "gui huan"},
    {"还款", "huan kuan"}, {"还原", "huan yuan"}, {"觉得", "jue de"}, {"得到", "de dao"}, {"睡觉", "shui jiao"},
    {"感觉", "gan jue"}, {"的确", "di que"}, {"目的", "mu di"}, {"地方", "di fang"}, {"了解", "liao jie"}, {"为了", "wei le"},
    {"了不起", "liao bu qi"}, {"着急", "zhao ji"}, {"睡着", "shui zhao"}, {"着陆", "zhuo lu"}, {"着想", "zhuo xiang"},
    {"着迷", "zhao mi"}, {"首都", "shou du"}, {"都市", "du shi"}, {"参加", "can jia"}, {"人参", "ren shen"}, {"参谋", "can mou"},
    {"差不多", "cha bu duo"}, {"出差", "chu chai"}, {"参差", "cen ci"}, {"差别", "cha bie"}, {"朝代", "chao dai"},
    {"朝鲜", "chao xian"}, {"传记", "zhuan ji"}, {"传说", "chuan shuo"}, {"传达", "chuan da"}, {"西藏", "xi zang"},
    {"宝藏", "bao zang"}, {"收藏", "shou cang"}, {"调查", "diao cha"}, {"空调", "kong tiao"}, {"调整", "tiao zheng"},
    {"调动", "diao dong"}, {"供应", "gong ying"}, {"提供", "ti gong"}, {"爱好", "ai hao"}, {"好人", "hao ren"},
    {"暖和", "nuan huo"}, {"和平", "he ping"}, {"附和", "fu he"}, {"会计", "kuai ji"}, {"开会", "kai hui"},
    {"投降", "tou xiang"}, {"下降", "xia jiang"}, {"角色", "jue se"}, {"三角", "san jiao"}, {"学校", "xue xiao"},
    {"校对", "jiao dui"}, {"解放", "jie fang"}, {"积累", "ji lei"}, {"效率", "xiao lv"}, {"率领", "shuai ling"},
    {"埋怨", "man yuan"}, {"埋葬", "mai zang"}, {"困难", "kun nan"}, {"难民", "nan min"}, {"宁可", "ning ke"},
    {"安宁", "an ning"}, {"方便", "fang bian"}, {"便宜", "pian yi"}, {"薄弱", "bo ruo"}, {"曾经", "ceng jing"},
    {"处理", "chu li"}, {"到处", "dao chu"}, {"当然", "dang ran"}, {"上当", "shang dang"}, {"子弹", "zi dan"},
    {"弹琴", "tan qin"}, {"数量", "shu liang"}, {"商量", "shang liang"}, {"勉强", "mian qiang"}, {"倔强", "jue jiang"},
    {"强大", "qiang da"}, {"强迫", "qiang po"}, {"少年", "shao nian"}, {"多少", "duo shao"}, {"盛饭", "cheng fan"},
    {"茂盛", "mao sheng"}, {"数学", "shu xue"}, {"数据", "shu ju"}, {"游说", "you shui"}, {"相似", "xiang si"},
    {"因为", "yin wei"}, {"作为", "zuo wei"}, {"为什么", "wei shen me"}, {"关系", "guan xi"}, {"系统", "xi tong"},
    {"相信", "xiang xin"}, {"照相", "zhao xiang"}, {"首相", "shou xiang"}, {"省长", "sheng zhang"}, {"反省", "fan xing"},
    {"血液", "xue ye"}, {"应该", "ying gai"}, {"答应", "da ying"}, {"应用", "ying yong"}, {"参与", "can yu"},
    {"只有", "zhi you"}, {"一只", "yi zhi"}, {"中国", "zhong guo"}, {"中奖", "zhong jiang"}, {"种子", "zhong zi"},
    {"种植", "zhong zhi"}, {"转变", "zhuan bian"}, {"转圈", "zhuan quan"}, {"工作", "gong zuo"}, {"大夫", "dai fu"},
    {"大学", "da xue"}, {"给予", "ji yu"}, {"更加", "geng jia"}, {"教育", "jiao yu"}, {"教书", "jiao shu"}, {"禁止", "jin zhi"},
    {"看守", "kan shou"}, {"空闲", "kong xian"}, {"有空", "you kong"}, {"空白", "kong bai"}, {"模样", "mu yang"},
    {"模型", "mo xing"}, {"宿舍", "su she"}, {"歌曲", "ge qu"}, {"弯曲", "wan qu"}, {"堵塞", "du se"}, {"边塞", "bian sai"},
    {"塞车", "sai che"}, {"散步", "san bu"}, {"松散", "song san"}, {"丧失", "sang shi"}, {"扇子", "shan zi"}, {"舍得", "she de"},
    {"认识", "ren shi"}, {"标识", "biao zhi"}, {"属于", "shu yu"}, {"提高", "ti gao"}, {"恶心", "e xin"}, {"可恶", "ke wu"},
    {"否则", "fou ze"}, {"干净", "gan jing"}, {"干部", "gan bu"}, {"冲突", "chong tu"}, {"倒霉", "dao mei"}, {"温度", "wen du"},
    {"分数", "fen shu"}, {"缝隙", "feng xi"}, {"冠军", "guan jun"}, {"号召", "hao zhao"}, {"计划", "ji hua"}, {"几乎", "ji hu"},
    {"假期", "jia qi"}, {"真假", "zhen jia"}, {"时间", "shi jian"}, {"间断", "jian duan"}, {"将来", "jiang lai"},
    {"结实", "jie shi"}, {"尽管", "jin guan"}, {"卡片", "ka pian"}, {"关卡", "guan qia"}, {"贝壳", "bei ke"},
    {"落后", "luo hou"}, {"湖泊", "hu po"}, {"漂泊", "piao bo"}, {"店铺", "dian pu"}, {"一切", "yi qie"}, {"圆圈", "yuan quan"},
    {"颜色", "yan se"}, {"新鲜", "xin xian"}, {"高兴", "gao xing"}, {"兴趣", "xing qu"}, {"削弱", "xue ruo"},
    {"恐吓", "kong he"}, {"需要", "xu yao"}, {"钥匙", "yao shi"}, {"记载", "ji zai"}, {"挣扎", "zheng zha"}, {"包扎", "bao za"},
    {"涨价", "zhang jia"}, {"正月", "zheng yue"}, {"爪子", "zhua zi"}, {"试卷", "shi juan"}, {"背包", "bei bao"},
    {"秘密", "mi mi"}, {"暴露", "bao lu"}, {"露面", "lou mian"}, {"没有", "mei you"}, {"屏幕", "ping mu"}, {"茄子", "qie zi"},
    {"雪茄", "xue jia"}, {"称呼", "cheng hu"}, {"乘客", "cheng ke"}, {"简单", "jian dan"}, {"伯父", "bo fu"},
    {"经济", "jing ji"}, {"干劲", "gan jin"}, {"根据", "gen ju"}, {"咳嗽", "ke sou"}, {"勒索", "le suo"}, {"笼罩", "long zhao"},
    {"漂亮", "piao liang"}, {"朴素", "pu su"}, {"奇数", "ji shu"}, {"奇怪", "qi guai"}, {"尾巴", "wei ba"}, {"咽喉", "yan hou"},
    {"晕车", "yun che"}, {"粘贴", "zhan tie"}, {"钻石", "zuan shi"}, {"发现", "fa xian"}, {"头发", "tou fa"}, {"理发", "li fa"},
};
// clang-format on

// Polyphones read by the phrase they stand in. A few words of the list read otherwise in the dictionary the
// phrase table comes from, or are not in it; the goal is 95 of 100 right (the first-reading rule gets about
// 70 % right).
TEST(ToPinyin, ReadsPolyphonesByPhrase)
{
    using namespace kc::tools;
    const size_t total = std::size(kPolyphonePhrases);
    ASSERT_GE(total, 200u);
    size_t right = 0;
    size_t rightByFirstReading = 0;
    std::string wrong;
    for (const PhraseCase& c : kPolyphonePhrases) {
        const std::string read = Pinyin(c.phrase, kPinyinLower);
        if (read == c.reading)
            ++right;
        else
            wrong += std::string(c.phrase) + " " + read + " (" + c.reading + ")\n";
        rightByFirstReading
            += ToUtf8(ToPinyin(FromUtf8(c.phrase), kPinyinLower, false, " ", PinyinRule::kFirstReading)) == c.reading;
    }
    EXPECT_GE(right * 100, total * 95) << right << " of " << total << " right; wrong:\n" << wrong;
    EXPECT_LT(rightByFirstReading * 100, total * 80) << "the list should hold polyphones";
}

// The longest phrase at a character reads it, phrase after phrase; characters in no phrase read on their own,
// and the first-reading rule reads every character on its own as before.
TEST(ToPinyin, LongestPhraseFirstAndTheFirstReadingRule)
{
    using namespace kc::tools;
    const struct {
        const char* text;
        PinyinRule rule;
        const char* expected;
    } cases[] = {
        {"重庆银行行长", PinyinRule::kByPhrase, "chong qing yin hang hang zhang"},
        {"他在银行，长大了。", PinyinRule::kByPhrase, "ta zai yin hang ， zhang da le 。"},
        {"重庆 银行\r\n乐器", PinyinRule::kByPhrase, "chong qing   yin hang\r\nyue qi"},
        {"重庆", PinyinRule::kFirstReading, "zhong qing"},
        {"银行", PinyinRule::kFirstReading, "yin xing"},
        {"乐器", PinyinRule::kFirstReading, "le qi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8(c.text), kPinyinLower, false, " ", c.rule)), c.expected) << c.text;
}

// Traditional characters read like their simplified forms, by either rule, and pass through unchanged where
// they have no reading.
TEST(ToPinyin, TraditionalCharactersReadAsSimplified)
{
    using namespace kc::tools;
    for (const PinyinRule rule : {PinyinRule::kByPhrase, PinyinRule::kFirstReading}) {
        EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8("繁體字 中國"), kPinyinLower, false, " ", rule)), "fan ti zi   zhong guo");
        EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8("學習"), kPinyinEachCapital, false, " ", rule)), "Xue Xi");
    }
    EXPECT_EQ(Pinyin("銀行長城", kPinyinLower), "yin hang chang cheng");
    EXPECT_EQ(ToUtf8(kc::http::ToSimplifiedChinese(FromUtf8("體國長樂慶銀發後"))), "体国长乐庆银发后");
    // Simplified text and everything else stay as they are.
    EXPECT_EQ(ToUtf8(kc::http::ToSimplifiedChinese(FromUtf8("中国abc😀，"))), "中国abc😀，");
}

struct FilterCase {
    const char* input;
    bool spaces;
    bool breaks;
    const char* expected;
};

TEST(KeepLettersOnly, KeepsLettersAndWhatIsAskedFor)
{
    const FilterCase cases[] = {
        {"zhong guo 1", true, false, "zhong guo "},
        {"zhong guo 1", false, false, "zhongguo"},
        {"Zhong guo\r\nren!", false, true, "Zhongguo\r\nren"},
        {"Zhong guo\r\nren!", true, false, "Zhong guoren"},
        {"a，b", true, true, "ab"},
        // 夾 is 8A 41 in GBK: its second byte is an "A" but belongs to the character.
        {"x夾y", false, false, "xy"},
        {"x😀y", false, false, "xy"},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(ToUtf8(kc::tools::KeepLettersOnly(FromUtf8(c.input), c.spaces, c.breaks)), c.expected) << c.input;
    }
}

} // namespace
