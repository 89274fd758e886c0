/*
 * Parses one text into a tree of Json nodes by recursive descent. Read starts Value at the top;
 * Value calls itself for members and items, and all the helpers move one shared position forward.
 * The finished tree is searched by key, one object at a time.
 */
#pragma once

// A small JSON reader for the tests that compare with gpsd's reports.

#include <cctype>
#include <optional>
#include <string>
#include <vector>

// A small JSON reader: enough for gpsd's reports (objects, arrays, strings
// without escapes beyond the simple ones, numbers, true, false, null).

struct Json {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Json> items;
    // keys[i] names items[i], so both must grow together; an array leaves keys empty.
    std::vector<std::string> keys;  // of an object, beside its values in items

    // Searches in order, so the first of two equal keys wins. The pointer leads into items and
    // holds only while this node lives and its items are unchanged.
    const Json* Find(const std::string& key) const {
        if (kind != Kind::kObject) {
            return nullptr;
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) {
                return &items[i];
            }
        }
        return nullptr;
    }
    // A missing key and a value of another kind both give nothing.
    std::optional<double> Number(const std::string& key) const {
        const Json* v = Find(key);
        if (v == nullptr || v->kind != Kind::kNumber) {
            return std::nullopt;
        }
        return v->number;
    }
    // An empty result can also mean a missing key or a value that is not a string.
    std::string Text(const std::string& key) const {
        const Json* v = Find(key);
        return v != nullptr && v->kind == Kind::kString ? v->text : std::string();
    }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    // Nothing on a syntax error: the caller reports the line.
    std::optional<Json> Read() {
        Json value;
        if (!Value(value)) {
            return std::nullopt;
        }
        SkipBlanks();
        // Only blanks may follow the value: "{} x" is refused.
        if (m_pos != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    void SkipBlanks() {
        // The cast matters because isspace is undefined for negative char values.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
    }
    // Skips blanks even when the character does not match, but consumes only a match.
    bool Take(char c) {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Matches a prefix without looking at what follows; near the end of the text compare sees a
    // shorter piece and fails.
    bool Word(const char* word) {
        const std::string w(word);
        if (m_text.compare(m_pos, w.size(), w) != 0) {
            return false;
        }
        m_pos += w.size();
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            // The escaped character is consumed here, so an escaped quote does not end the loop.
            if (c == '\\') {
                if (m_pos >= m_text.size()) {
                    return false;
                }
                c = m_text[m_pos++];
                if (c == 'n') {
                    c = '\n';
                } else if (c == 't') {
                    c = '\t';
                }
            }
            out.push_back(c);
        }
        // Fails if the text ended before the closing quote.
        return Take('"');
    }
    // Expects a fresh node: null returns without setting kind and relies on its default.
    bool Value(Json& v) {
        SkipBlanks();
        if (m_pos >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos];
        if (c == '{') {
            v.kind = Json::Kind::kObject;
            ++m_pos;
            if (Take('}')) {
                return true;
            }
            // A comma demands another member, so a trailing comma is a syntax error.
            do {
                std::string key;
                Json member;
                if (!String(key) || !Take(':') || !Value(member)) {
                    return false;
                }
                v.keys.push_back(std::move(key));
                v.items.push_back(std::move(member));
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            v.kind = Json::Kind::kArray;
            ++m_pos;
            if (Take(']')) {
                return true;
            }
            do {
                Json item;
                if (!Value(item)) {
                    return false;
                }
                v.items.push_back(std::move(item));
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            v.kind = Json::Kind::kString;
            return String(v.text);
        }
        if (Word("true") || Word("false")) {
            v.kind = Json::Kind::kBool;
            // The position is already past the word: "true" ends in "ue", "false" in "se".
            v.boolean = m_text[m_pos - 1] == 'e' && m_text[m_pos - 2] == 'u';
            return true;
        }
        if (Word("null")) {
            return true;
        }
        const char* begin = m_text.c_str() + m_pos;
        char* end = nullptr;
        v.kind = Json::Kind::kNumber;
        v.number = std::strtod(begin, &end);
        // No digits consumed means that no kind of value starts here.
        if (end == begin) {
            return false;
        }
        m_pos += static_cast<std::size_t>(end - begin);
        return true;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& m_text;
    std::size_t m_pos = 0;
};
