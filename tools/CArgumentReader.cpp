/*
 * Walks argv with one shared index: Next loads a word, the other members judge that word, and
 * TakeValue may move the index on.
 */
#include "tools/CArgumentReader.h"

#include <cstdio>
#include <cstring>

bool CArgumentReader::Next() {
    // The index starts at 0, so the first call skips the program's name.
    if (++m_index >= m_argc) {
        return false;
    }
    m_name = m_argv[m_index];
    m_bInlineValue = false;
    m_inlineValue.clear();
    // Only the first '=' splits: "--a=b=c" gives "--a" and "b=c", while "-a=b" stays whole.
    if (const std::size_t eq = m_name.find('='); m_name.rfind("--", 0) == 0 && eq != m_name.npos) {
        m_inlineValue = m_name.substr(eq + 1);
        m_name.resize(eq);
        m_bInlineValue = true;
    }
    return true;
}

bool CArgumentReader::Is(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
        if (m_name == name) {
            return true;
        }
    }
    return false;
}

bool CArgumentReader::TakeValue(std::string& value) {
    // The flag, not the text, decides: "--name=" succeeds with an empty value.
    if (m_bInlineValue) {
        value = m_inlineValue;
        return true;
    }
    if (m_index + 1 >= m_argc) {
        m_error = m_name + " needs a value";
        return false;
    }
    // Taken even if it begins with "--"; Next then continues after it.
    value = m_argv[++m_index];
    return true;
}

bool CArgumentReader::TakeNoValue() {
    if (m_bInlineValue) {
        m_error = m_name + " takes no value";
        return false;
    }
    return true;
}

std::string CArgumentReader::Unknown() const {
    // A lone "-" counts as an argument.
    const bool option = m_name.size() > 1 && m_name[0] == '-';
    return (option ? "unknown option " : "unknown argument ") + m_name;
}

int CArgumentReader::Refuse(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, why.c_str(), program);
    return 2;
}
