/*
 * Gives the expected output for EnvironmentManager::Replace by running the reference pattern on
 * PCRE2. The constructor compiles the pattern once, with the line feed as the only newline, and
 * creates one match block that every Replace call reuses. Replace walks the matches from left to
 * right. It copies the text between matches, looks up each trimmed inner part, and puts either the
 * value or the untouched placeholder in its place. The class owns these PCRE2 objects and frees
 * them in its destructor, so it cannot be copied.
 */
#pragma once

#include "EnvironmentManager.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QString>

#include <stdexcept>

// The reference pattern "\{\{(.+?)\}\}" run on PCRE2, whose "." here excludes
// only the line feed: what EnvironmentManager::Replace must give.
class PcreReplace {
public:
    PcreReplace()
    {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        _pattern = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(u"\\{\\{(.+?)\\}\\}"), PCRE2_ZERO_TERMINATED, PCRE2_UCP,
                                 &error, &errorOffset, context);
        pcre2_compile_context_free(context);
        if (!_pattern)
            throw std::runtime_error("PCRE2 could not compile the reference pattern");
        _match = pcre2_match_data_create_from_pattern(_pattern, nullptr);
    }

    ~PcreReplace()
    {
        pcre2_match_data_free(_match);
        pcre2_code_free(_pattern);
    }

    PcreReplace(const PcreReplace&) = delete;
    PcreReplace& operator=(const PcreReplace&) = delete;

    QString Replace(const QString& text, const Quorvel::Core::EnvironmentManager::Variables& variables) const
    {
        const auto subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
        QString result;
        PCRE2_SIZE offset = 0;
        // Each search starts after the previous match, so an inserted value is never searched
        // again. Offsets count UTF-16 units. For example, "a {{ x }} b" with x set to 1 gives "a 1
        // b", while an unknown key leaves "{{ x }}" in the text.
        while (pcre2_match(_pattern, subject, text.size(), offset, 0, _match, nullptr) > 0) {
            const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(_match);
            const QString key = text.sliced(groups[2], groups[3] - groups[2]).trimmed();
            const QString* value = variables.Find(key);
            result += text.sliced(offset, groups[0] - offset) + (value ? *value : text.sliced(groups[0], groups[1] - groups[0]));
            // A return of zero or less, meaning no match, ends the loop, and the tail from this
            // offset is appended once.
            offset = groups[1];
        }
        return result + text.sliced(offset);
    }

private:
    pcre2_code* _pattern = nullptr;
    pcre2_match_data* _match = nullptr;
};
