#pragma once

#include "JsonSyntaxHighlighter.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QList>
#include <QString>

#include <stdexcept>

// The JSON token pattern run on PCRE2 with JIT, as a reference for the
// hand-written scanner and a yardstick for its speed. Without UTF mode every
// UTF-16 code unit is one character, and Unicode properties still give \d and
// \s their Unicode meaning.
class PcreJsonHighlighter {
public:
    PcreJsonHighlighter()
        : _token(Compile(u"(\".*?\")|(-?\\d+(\\.\\d+)?)|(true|false|null)", PCRE2_UCP))
          // PCRE2 still counts U+180E as space; it left Unicode's White_Space in 6.3.
          , _keyTail(Compile(u"(?:(?!\\x{180E})\\s)*:", PCRE2_UCP | PCRE2_ANCHORED))
          , _tokenMatch(pcre2_match_data_create_from_pattern(_token, nullptr))
          , _keyMatch(pcre2_match_data_create_from_pattern(_keyTail, nullptr))
    {
    }

    ~PcreJsonHighlighter()
    {
        pcre2_match_data_free(_keyMatch);
        pcre2_match_data_free(_tokenMatch);
        pcre2_code_free(_keyTail);
        pcre2_code_free(_token);
    }

    PcreJsonHighlighter(const PcreJsonHighlighter&) = delete;
    PcreJsonHighlighter& operator=(const PcreJsonHighlighter&) = delete;

    QList<Quorvel::Core::SyntaxHighlightRange> Parse(const QString& text) const
    {
        using Quorvel::Core::JsonSyntaxHighlighter;
        const auto subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
        const auto size = PCRE2_SIZE(text.size());
        QList<Quorvel::Core::SyntaxHighlightRange> ranges;
        PCRE2_SIZE offset = 0;
        while (offset < size && pcre2_jit_match(_token, subject, size, offset, 0, _tokenMatch, nullptr) > 0) {
            const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(_tokenMatch);
            const PCRE2_SIZE start = groups[0];
            const PCRE2_SIZE end = groups[1];
            const QColor* color = &JsonSyntaxHighlighter::KeywordColor;
            if (groups[2] != PCRE2_UNSET) {
                const bool isKey = pcre2_jit_match(_keyTail, subject, size, end, 0, _keyMatch, nullptr) > 0;
                color = isKey ? &JsonSyntaxHighlighter::KeyColor : &JsonSyntaxHighlighter::StringColor;
            } else if (groups[4] != PCRE2_UNSET) {
                color = &JsonSyntaxHighlighter::NumberColor;
            }
            ranges.append({color, std::int32_t(start), std::int32_t(end - start)});
            offset = end;
        }
        return ranges;
    }

private:
    static pcre2_code* Compile(const char16_t* pattern, uint32_t options)
    {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        // "." must exclude the line feed and nothing else.
        pcre2_set_newline(context, PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options,
                                         &error, &errorOffset, context);
        pcre2_compile_context_free(context);
        if (!code || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0)
            throw std::runtime_error("PCRE2 could not compile the pattern with JIT");
        return code;
    }

    pcre2_code* _token;
    pcre2_code* _keyTail;
    pcre2_match_data* _tokenMatch;
    pcre2_match_data* _keyMatch;
};
