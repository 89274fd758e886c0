#pragma once

#include <initializer_list>
#include <string>

// Reads a tool's command line word by word, the same way in every tool: an
// option's value comes from "--name=value" or from the next word; a word
// that is no option the tool knows is said in one line, followed by the
// pointer to --help. An option given twice counts as given last (each tool
// says where it differs, as for its repeated --port).
class CArgumentReader {
public:
    CArgumentReader(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

    // Moves to the next word; false after the last one.
    bool Next();
    // The option's name ("--runs" of "--runs=3" and of "--runs 3"), or the
    // word itself when it is no option.
    const std::string& Name() const { return m_name; }
    // True when the word is one of names.
    bool Is(std::initializer_list<const char*> names) const;
    // The option's value: what follows '=', else the next word. False when
    // there is none (Error() then says "--runs needs a value").
    bool TakeValue(std::string& value);
    // For an option that takes no value: false when one was given with '='
    // (Error() then says "--raw takes no value").
    bool TakeNoValue();
    // "unknown option --bogus", or "unknown argument stray" for a word that
    // is no option.
    std::string Unknown() const;
    const std::string& Error() const { return m_error; }

    // Writes "PROGRAM: WHY" and "Try 'PROGRAM --help'." on standard error;
    // returns 2, the exit status of a usage error.
    static int Refuse(const char* program, const std::string& why);

private:
    int m_argc;
    char** m_argv;
    int m_index = 0;
    std::string m_name;
    std::string m_inlineValue;
    bool m_bInlineValue = false;
    std::string m_error;
};
