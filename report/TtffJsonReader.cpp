/*
 * Turns JSON text into TtffRun records in two stages: Parser builds a tree of Value nodes, then
 * ReadCampaign and ReadRun pick fields out of that tree by name. Campaigns runs the first stage
 * and returns a pointer into the tree, so the root Value has to outlive whatever is read from it.
 * The first error ends the work: each layer returns false and leaves one line of text in `error`.
 * Syntax errors carry a byte position, field errors the number of the run. Fields that may be
 * absent end up as "unknown" values instead of errors.
 */
#include "report/TtffJsonReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "report/TtffCsvReader.h"

namespace {

// One node of the parsed tree. `kind` says which of the other members means something; the rest
// keep their defaults. In an object keys[i] belongs to items[i], which holds because ReadContainer
// adds a key and then its value; an array leaves `keys` empty.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::string> keys;  // of an object, beside its values in items

    // Linear search in which the first of duplicate keys wins: {"run":1,"run":2} gives 1. The
    // pointer leads into `items`, so it is valid only while this Value stays alive and unchanged.
    // On anything but an object there are no keys and the answer is null.
    const Value* Find(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) {
                return &items[i];
            }
        }
        return nullptr;
    }
};

// A strict reader of one JSON text: nesting at most kMaxDepth deep, strings
// valid UTF-8, numbers finite doubles.
class Parser {
public:
    // Keeps a reference to the text, not a copy, so the string must outlive the parser.
    explicit Parser(const std::string& text) : m_text(text) {}

    // Reads exactly one value with blanks around it. m_pos counts from 0 and the messages from 1,
    // so empty text fails "at byte 1". After a failure `out` may be half filled and is not to be
    // used.
    bool Document(Value& out, std::string& error) {
        SkipBlanks();
        if (!ReadValue(out, 0)) {
            error = m_error + " at byte " + std::to_string(m_pos + 1);
            return false;
        }
        SkipBlanks();
        // Only blanks may follow the value: "{} {}" stops with m_pos at 3 and is refused at byte
        // 4.
        if (m_pos != m_text.size()) {
            error = "text after the JSON document at byte " + std::to_string(m_pos + 1);
            return false;
        }
        return true;
    }

private:
    // Bounds the recursion between ReadValue and ReadContainer, so a long row of '[' ends in an
    // error and not in an exhausted stack. The outermost value has depth 0; a value at depth 64 is
    // still read, one at 65 is refused.
    static constexpr int kMaxDepth = 64;

    // Returns false so that a caller can fail and leave in one statement. It does not move m_pos,
    // so the position Document reports is where the reader stood.
    bool Fail(const char* what) {
        m_error = what;
        return false;
    }

    void SkipBlanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }

    // compare() cuts the range at the end of the text, so a shortened word such as "tru" is a
    // mismatch and not an overrun. What follows the word is not looked at here: in "truex" the 'x'
    // is refused by whoever reads on.
    bool Literal(const char* word) {
        const std::string_view w(word);
        if (m_text.compare(m_pos, w.size(), w) != 0) {
            return Fail("not JSON");
        }
        m_pos += w.size();
        return true;
    }

    // The first character decides the kind, without looking further ahead. Whatever matches no
    // other kind goes to ReadNumber, which also serves to refuse stray characters as "not JSON".
    // m_pos must already be past any blanks.
    bool ReadValue(Value& out, int depth) {
        if (depth > kMaxDepth) {
            return Fail("JSON nested too deep");
        }
        if (m_pos >= m_text.size()) {
            return Fail("the JSON ends too early");
        }
        const char c = m_text[m_pos];
        if (c == '{' || c == '[') {
            return ReadContainer(out, depth, c == '{');
        }
        if (c == '"') {
            out.kind = Value::Kind::String;
            return ReadString(out.text);
        }
        if (c == 't' || c == 'f') {
            out.kind = Value::Kind::Bool;
            out.boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out.kind = Value::Kind::Null;
            return Literal("null");
        }
        out.kind = Value::Kind::Number;
        return ReadNumber(out.number);
    }

    // An object or an array, from its opening bracket to its closing one:
    // its values, each of an object's after its key and ':'.
    bool ReadContainer(Value& out, int depth, bool object) {
        out.kind = object ? Value::Kind::Object : Value::Kind::Array;
        const char close = object ? '}' : ']';
        ++m_pos;
        SkipBlanks();
        // The empty container has to be settled before the loop, because the loop demands a value
        // at each turn. That is also what refuses a trailing comma: in "[1,]" ReadValue meets ']'
        // and fails.
        if (m_pos < m_text.size() && m_text[m_pos] == close) {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (object && !ReadKey(out)) {
                return false;
            }
            // The child is added first and then parsed in place, which saves copying whole
            // subtrees. The reference from back() stays good during the recursion, since deeper
            // calls add to the child's own `items` and not to this vector.
            out.items.emplace_back();
            if (!ReadValue(out.items.back(), depth + 1)) {
                return false;
            }
            SkipBlanks();
            if (m_pos >= m_text.size()) {
                return Fail("the JSON ends too early");
            }
            if (m_text[m_pos] == close) {
                ++m_pos;
                return true;
            }
            if (m_text[m_pos] != ',') {
                return Fail(object ? "no ',' or '}' in an object" : "no ',' or ']' in an array");
            }
            ++m_pos;
        }
    }

    // An object's key and the ':' after it, the key kept in `out`.
    bool ReadKey(Value& out) {
        if (m_pos >= m_text.size()) {
            return Fail("the JSON ends too early");
        }
        if (m_text[m_pos] != '"') {
            return Fail("an object's key is not a string");
        }
        // ReadString appends to its argument, so each key starts from a fresh string. It joins
        // out.keys only once its ':' has been seen.
        std::string key;
        if (!ReadString(key)) {
            return false;
        }
        SkipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
            return Fail(m_pos >= m_text.size() ? "the JSON ends too early" : "no ':' after a key");
        }
        ++m_pos;
        SkipBlanks();
        out.keys.push_back(std::move(key));
        return true;
    }

    // Splits the code into groups of six bits, lowest last, behind a lead byte that tells the
    // length. U+20AC takes the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C give E2 82 AC.
    // Surrogates are not checked here; ReadString has ruled them out before it calls.
    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(std::uint32_t& code) {
        if (m_text.size() - m_pos < 4) {
            return Fail("the JSON ends too early");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_pos++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                return Fail("a bad \\u escape");
            }
        }
        return true;
    }

    // One UTF-8 character from m_pos, checked (no overlong forms, no
    // surrogates, nothing above U+10FFFF), copied to out.
    bool CopyUtf8(std::string& out) {
        const auto lead = static_cast<unsigned char>(m_text[m_pos]);
        int length = 0;
        std::uint32_t code = 0;
        // The ranges leave out 0x80 to 0xBF, which only continue a character, 0xC0 and 0xC1, which
        // could only start overlong forms, and everything from 0xF5 up, which would lie above
        // U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return Fail("not UTF-8");
        }
        if (m_text.size() - m_pos < static_cast<std::size_t>(length)) {
            return Fail("not UTF-8");
        }
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_text[m_pos + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80) {
                return Fail("not UTF-8");
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Some bad forms have a permitted lead byte and show only in the decoded value: E0 80 80
        // gives 0, too small for three bytes; ED A0 80 gives the surrogate 0xD800; F4 90 80 80
        // gives 0x110000.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return Fail("not UTF-8");
        }
        // m_pos moves only after all checks have passed, so an error points at the character's
        // lead byte.
        out.append(m_text, m_pos, static_cast<std::size_t>(length));
        m_pos += static_cast<std::size_t>(length);
        return true;
    }

    // Starts on the opening quote, ends just past the closing one, and appends the decoded text to
    // `out`. The result is a row of bytes and not necessarily UTF-8, because escapes below 0x100
    // each give one raw byte.
    bool ReadString(std::string& out) {
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size()) {
                return Fail("the JSON ends too early");
            }
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be
            // taken for control characters.
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character in a string");
            }
            if (c >= 0x80) {
                if (!CopyUtf8(out)) {
                    return false;
                }
                continue;
            }
            ++m_pos;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_pos >= m_text.size()) {
                return Fail("the JSON ends too early");
            }
            const char e = m_text[m_pos++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!Hex4(code)) {
                        return false;
                    }
                    if (code < 0x100) {
                        // The export writes each byte of a receiver's text
                        // from 0x7F up as \u00XX: the byte comes back.
                        out += static_cast<char>(code);
                    } else if (code >= 0xD800 && code <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (m_text.compare(m_pos, 2, "\\u") != 0) {
                            return Fail("a lone surrogate in a \\u escape");
                        }
                        m_pos += 2;
                        if (!Hex4(low)) {
                            return false;
                        }
                        if (low < 0xDC00 || low > 0xDFFF) {
                            return Fail("a lone surrogate in a \\u escape");
                        }
                        AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return Fail("a lone surrogate in a \\u escape");
                    } else {
                        AppendUtf8(out, code);
                    }
                    break;
                }
                default:
                    return Fail("a bad escape in a string");
            }
        }
    }

    // Walks the JSON grammar by hand first and converts afterwards, since from_chars alone would
    // also take forms JSON forbids, such as "inf", "nan" or "01".
    bool ReadNumber(double& out) {
        const std::size_t start = m_pos;
        auto digits = [&] {
            const std::size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
                ++m_pos;
            }
            return m_pos > from;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-') {
            ++m_pos;
        }
        // A leading 0 stands alone: "01" ends after the 0, and the caller then refuses the 1 as
        // something that cannot follow a value.
        if (m_pos < m_text.size() && m_text[m_pos] == '0') {
            ++m_pos;
        } else if (!digits()) {
            return Fail("not JSON");
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits()) {
                return Fail("a number without digits after its point");
            }
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
                ++m_pos;
            }
            if (!digits()) {
                return Fail("a number without digits in its exponent");
            }
        }
        // from_chars ignores the locale, so the decimal point is '.' everywhere. A number such as
        // 1e999 fits no double; m_pos goes back to its start so that the error names its first
        // byte.
        const auto [end, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_pos, out);
        if (ec != std::errc() || end != m_text.data() + m_pos || !std::isfinite(out)) {
            m_pos = start;
            return Fail("a number out of range");
        }
        return true;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

// The wording fits into sentences such as "\"hdop\" is a string, not a number", hence the
// articles.
const char* KindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return "a true/false";
        case Value::Kind::Number: return "a number";
        case Value::Kind::String: return "a string";
        case Value::Kind::Array: return "an array";
        case Value::Kind::Object: return "an object";
    }
    return "a value";
}

// The fields of one run, each checked for its type; `where` names the run in
// the error ("run 3").
class RunFields {
public:
    RunFields(const Value& run, std::string where, std::string& error)
        : m_run(run), m_where(std::move(where)), m_error(error) {}

    bool ok() const { return m_ok; }

    // Null stands for three cases: the field is missing, it is null, or something is wrong, now or
    // earlier. Callers answer all three with their "unknown" value; only ok() tells an error from
    // a gap. Once an error is recorded each later field reads as unknown, so ReadRun can go
    // through its list without a test after each.
    const Value* Typed(const char* name, Value::Kind kind) {
        const Value* v = m_run.Find(name);
        if (v == nullptr || v->kind == Value::Kind::Null || !m_ok) {
            return nullptr;
        }
        if (v->kind != kind) {
            Wrong(std::string("\"") + name + "\" is " + KindName(v->kind) + ", not " + KindName(kind));
            return nullptr;
        }
        return v;
    }

    // A missing field and an empty string both come back as "".
    std::string Text(const char* name) {
        const Value* v = Typed(name, Value::Kind::String);
        return v != nullptr ? v->text : std::string();
    }

    double Number(const char* name) {
        const Value* v = Typed(name, Value::Kind::Number);
        return v != nullptr ? v->number : kNoValue;
    }

    // A whole number from `least` up to what an int holds; `unknown` when
    // missing or null.
    int Count(const char* name, int least, int unknown) {
        const Value* v = Typed(name, Value::Kind::Number);
        if (v == nullptr) {
            return unknown;
        }
        // The range test must come before the cast, because converting a double that an int cannot
        // hold is undefined. 3.0 and 1e3 pass as whole numbers; 3.5 and 2147483648 do not. With
        // `least` 0 a written -1 is refused too, so it cannot pass for the "unknown" -1.
        if (v->number != std::floor(v->number) || v->number < least ||
            v->number > std::numeric_limits<int>::max()) {
            Wrong(std::string("\"") + name + "\" is not a whole number from " +
                  std::to_string(least) + " up");
            return unknown;
        }
        return static_cast<int>(v->number);
    }

    // Keeps the first error only; later ones are dropped, so the message names the field that
    // failed first in reading order.
    void Wrong(const std::string& what) {
        if (m_ok) {
            m_error = m_where + ": " + what;
            m_ok = false;
        }
    }

private:
    const Value& m_run;
    std::string m_where;
    std::string& m_error;
    bool m_ok = true;
};

// Fills `run` from one entry of the list. `index` counts from 0 and the message from 1, so
// items[2] is called run 3. On false `run` may be partly filled, and ReadCampaign throws it away.
bool ReadRun(const Value& value, std::size_t index, TtffRun& run, std::string& error) {
    const std::string where = "run " + std::to_string(index + 1) + " of \"runs\"";
    if (value.kind != Value::Kind::Object) {
        error = where + " is " + KindName(value.kind) + ", not an object";
        return false;
    }
    RunFields f(value, where, error);
    // These two are looked up directly, because Typed treats a missing or null field as merely
    // unknown and would let the run through.
    const Value* number = value.Find("run");
    const Value* result = value.Find("result");
    if (number == nullptr || result == nullptr || number->kind == Value::Kind::Null ||
        result->kind == Value::Kind::Null) {
        f.Wrong("no \"run\" or no \"result\"");
        return false;
    }
    run.number = f.Count("run", 0, -1);
    const std::string start = f.Text("start");
    // TtffUtcMs answers 0 for text that is not a time, so a malformed start counts as unknown,
    // like a missing one, and is no error.
    run.startUnixMs = start.empty() ? 0 : TtffUtcMs(start);
    const std::string reset = f.Text("reset");
    // A missing or empty reset keeps the value `run` came with; a name that ParseResetKind does
    // not take fails the run.
    if (!reset.empty() && !ParseResetKind(reset, run.reset)) {
        f.Wrong("\"reset\" is not a reset kind");
    }
    const std::string resultName = f.Text("result");
    bool known = false;
    for (const RunResult r :
         {RunResult::Fixed, RunResult::Timeout, RunResult::Failed, RunResult::Stopped}) {
        if (resultName == RunResultName(r)) {
            run.result = r;
            known = true;
        }
    }
    // After an earlier error Text returns "", so `known` being false then says nothing about the
    // result itself.
    if (!known && f.ok()) {
        f.Wrong("\"result\" is not fixed, timeout, failed or stopped");
    }
    run.ttffSeconds = f.Number("ttff_s");
    run.receiverSeconds = f.Number("receiver_ttff_s");
    run.rmcCount = f.Count("rmc_count", 0, 0);
    run.used = f.Count("used", 0, -1);
    run.inView = f.Count("in_view", 0, -1);
    run.hdop = f.Number("hdop");
    run.latitude = f.Number("latitude");
    run.longitude = f.Number("longitude");
    run.reason = f.Text("reason");
    run.receiver.program = f.Text("program");
    run.receiver.host = f.Text("host");
    run.receiver.comName = f.Text("com_name");
    run.receiver.devicePath = f.Text("device");
    run.receiver.byId = f.Text("by_id");
    const std::string family = f.Text("family");
    // A family matching none of these names leaves the field as it was and raises no error, unlike
    // an unknown result.
    for (const ReceiverFamily kind :
         {ReceiverFamily::Sirf, ReceiverFamily::MediaTek, ReceiverFamily::Ublox}) {
        if (family == FamilyName(kind)) {
            run.receiver.family = kind;
        }
    }
    const std::string source = f.Text("family_source");
    // Anything but "chosen" or "detected", a missing field included, counts as assumed.
    run.receiver.source = source == "chosen"     ? FamilySource::Chosen
                          : source == "detected" ? FamilySource::Detected
                                                 : FamilySource::Assumed;
    if (const Value* versions = f.Typed("versions", Value::Kind::Array)) {
        for (const Value& v : versions->items) {
            if (v.kind != Value::Kind::String) {
                f.Wrong("\"versions\" holds " + std::string(KindName(v.kind)) + ", not a string");
                break;
            }
            run.receiver.versions.push_back(v.text);
        }
    }
    run.receiver.baud = f.Count("baud", 0, 0);
    run.command = f.Text("command");
    run.timeoutSeconds = f.Number("timeout_s");
    run.pauseSeconds = f.Number("pause_s");
    run.reportedSeconds = f.Number("receiver_reported_ttff_s");
    // One answer for all the fields above: false if any of them was wrong.
    return f.ok();
}

}  // namespace

// Skips the same four blanks as the parser. Empty or blank text gives false, and so does text that
// starts with a byte-order mark, since that is no blank. True promises nothing about the rest,
// which may still fail to parse.
bool LooksLikeJson(const std::string& text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return c == '{' || c == '[';
        }
    }
    return false;
}

bool ReadTtffJson(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                  std::string& error) {
    // With no receiver named, the full version accepts only a document of exactly one campaign.
    // The list of ports it collects is dropped here.
    std::vector<std::string> ports;
    return ReadTtffJson(text, runs, port, error, {}, ports);
}

namespace {

// The document's list of campaigns; null, with the reason, when it has none.
const Value* Campaigns(const std::string& text, Value& root, std::string& error) {
    Parser parser(text);
    if (!parser.Document(root, error)) {
        return nullptr;
    }
    const Value* campaigns =
        root.kind == Value::Kind::Object ? root.Find("campaigns") : nullptr;
    if (campaigns == nullptr || campaigns->kind != Value::Kind::Array) {
        error = "not a TTFF JSON export (no \"campaigns\" list)";
        return nullptr;
    }
    // Refused here so that both callers can count on at least one campaign.
    if (campaigns->items.empty()) {
        error = "holds 0 campaigns; a report is of one";
        return nullptr;
    }
    return campaigns;
}

// Gives "" when the campaign is not an object or its port is missing or not a string. It raises no
// error, so the ports can be listed even when one campaign is malformed.
std::string PortOf(const Value& campaign) {
    const Value* p = campaign.kind == Value::Kind::Object ? campaign.Find("port") : nullptr;
    return p != nullptr && p->kind == Value::Kind::String ? p->text : std::string();
}

// One campaign's runs and port.
bool ReadCampaign(const Value& campaign, std::vector<TtffRun>& runs, std::string& port,
                  std::string& error) {
    const Value* list = campaign.kind == Value::Kind::Object ? campaign.Find("runs") : nullptr;
    if (list == nullptr || list->kind != Value::Kind::Array) {
        error = "the campaign has no \"runs\" list";
        return false;
    }
    const Value* name = campaign.Find("port");
    if (name != nullptr && name->kind != Value::Kind::String && name->kind != Value::Kind::Null) {
        error = std::string("the campaign's \"port\" is ") + KindName(name->kind) + ", not a string";
        return false;
    }
    // Runs are gathered in a local list and handed over only when each one has been read, so a
    // failure leaves the caller's `runs` and `port` as they were.
    std::vector<TtffRun> read;
    for (std::size_t i = 0; i < list->items.size(); ++i) {
        TtffRun run;
        if (!ReadRun(list->items[i], i, run, error)) {
            return false;
        }
        read.push_back(std::move(run));
    }
    runs = std::move(read);
    port = PortOf(campaign);
    return true;
}

}  // namespace

bool ReadTtffJson(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                  std::string& error, const std::string& only, std::vector<std::string>& ports) {
    ports.clear();
    Value root;
    const Value* campaigns = Campaigns(text, root, error);
    if (campaigns == nullptr) {
        return false;
    }
    // The campaign of the receiver asked for, or the only one.
    const Value* chosen = nullptr;
    // All the ports are collected before anything is chosen, because OneReceiverError needs the
    // full list for its message. The first campaign whose name matches wins.
    for (const Value& c : campaigns->items) {
        const std::string name = PortOf(c);
        ports.push_back(name);
        if (!only.empty() && name == only && chosen == nullptr) {
            chosen = &c;
        }
    }
    // A single campaign is taken without being named. If `only` is given and differs from its
    // port, even a single campaign is refused.
    if (only.empty() && campaigns->items.size() == 1) {
        chosen = &campaigns->items.front();
    }
    if (chosen == nullptr) {
        error = OneReceiverError(ports, only);
        return false;
    }
    // Only the chosen campaign has its fields checked, so a wrong type in another one does no harm
    // here, though a syntax error anywhere has already failed the document.
    return ReadCampaign(*chosen, runs, port, error);
}

// Here each campaign must read without error, not just one. On false `receivers` may still hold
// those read before the failing one.
bool ReadTtffJsonReceivers(const std::string& text, std::vector<ReceiverRuns>& receivers,
                           std::string& error) {
    receivers.clear();
    Value root;
    const Value* campaigns = Campaigns(text, root, error);
    if (campaigns == nullptr) {
        return false;
    }
    for (const Value& c : campaigns->items) {
        ReceiverRuns r;
        if (!ReadCampaign(c, r.runs, r.port, error)) {
            return false;
        }
        // Ports are compared with those already read. Two campaigns without a name both have ""
        // and so count as the same receiver.
        for (const ReceiverRuns& seen : receivers) {
            if (seen.port == r.port) {
                error = "holds two campaigns of " + (r.port.empty() ? "(no name)" : r.port) +
                        "; a report has one section per receiver";
                return false;
            }
        }
        const Value* reference = c.Find("reference");
        // A reference that is the receiver's own port is left out, as is one that is not a string;
        // neither is an error.
        if (reference != nullptr && reference->kind == Value::Kind::String && reference->text != r.port) {
            r.reference = reference->text;
        }
        receivers.push_back(std::move(r));
    }
    return true;
}
