#include "EnvironmentFile.h"

#include "TextFile.h"

#include <QSet>
#include <QStringDecoder>

#include <rapidjson/reader.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxDepth = 64;

bool IsNumberCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E';
}

// Whether text is one JSON number, as a whole.
bool IsJsonNumber(QStringView text)
{
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype first = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i > first;
    };
    if (i < text.size() && text[i] == u'-')
        ++i;
    if (i < text.size() && text[i] == u'0')
        ++i;
    else if (!digits())
        return false;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// The text as the reader takes it. The reader refuses numbers beyond the
// range of a double (1e400) even when it hands over their text, though they
// are valid JSON; so every number outside strings reaches it as 0, and its
// text is kept here until the reader reports it. A run of number characters
// that is no single number is left as it stands, for the reader to refuse.
class NumberMaskingStream {
public:
    using Ch = ushort;

    explicit NumberMaskingStream(QStringView text)
        : _text(text)
    {
        NextSegment();
    }

    NumberMaskingStream(const NumberMaskingStream&) = delete;
    NumberMaskingStream& operator=(const NumberMaskingStream&) = delete;

    Ch Peek() const
    {
        if (_at == _text.size())
            return 0;
        return _masked ? Ch(u'0') : _text[_at].unicode();
    }

    Ch Take()
    {
        const Ch c = Peek();
        if (_at == _text.size())
            return c;
        if (_masked) {
            _number = _text.sliced(_at, _end - _at);
            _at = _end;
        } else {
            ++_at;
        }
        ++_taken;
        if (_at == _end)
            NextSegment();
        return c;
    }

    std::size_t Tell() const { return _taken; }
    // The reader stops at a NUL character as at the end of the text.
    bool AtEnd() const { return _at == _text.size(); }
    // The text of the number that the last 0 taken stood for.
    QStringView Number() const { return _number; }

    // Writing is never asked of a stream the reader only reads.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    // Finds the run that starts at _at: a string with its quotes, a run of
    // number characters, or anything else up to the next of those.
    void NextSegment()
    {
        const qsizetype size = _text.size();
        _masked = false;
        _end = _at;
        if (_at == size)
            return;
        if (_text[_at] == u'"') {
            _end = _at + 1;
            while (_end < size && _text[_end] != u'"')
                _end += _text[_end] == u'\\' ? 2 : 1;
            _end = std::min(_end + 1, size);
        } else if (IsNumberCharacter(_text[_at])) {
            while (_end < size && IsNumberCharacter(_text[_end]))
                ++_end;
            _masked = IsJsonNumber(_text.sliced(_at, _end - _at));
        } else {
            while (_end < size && _text[_end] != u'"' && !IsNumberCharacter(_text[_end]))
                ++_end;
        }
    }

    QStringView _text;
    qsizetype _at = 0;
    qsizetype _end = 0;
    bool _masked = false;
    std::size_t _taken = 0;
    QStringView _number;
};

void AppendQuoted(QStringView text, QString& out)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += u"\\\""_s; break;
        case u'\\': out += u"\\\\"_s; break;
        case u'\b': out += u"\\b"_s; break;
        case u'\f': out += u"\\f"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'\r': out += u"\\r"_s; break;
        case u'\t': out += u"\\t"_s; break;
        default:
            if (c.unicode() < 0x20)
                out += u"\\u"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0');
            else
                out += c;
        }
    }
    out += u'"';
}

// Writes an object or array value anew as its events come: members and
// elements on lines of their own, two spaces a level, CR LF between lines.
class ValueWriter {
public:
    void Open(bool isObject)
    {
        BeforeElement();
        _text += isObject ? u'{' : u'[';
        _open.push_back({isObject, true});
    }

    // Whether the value is whole after this.
    bool Close()
    {
        const Container closed = _open.back();
        _open.pop_back();
        if (!closed.Empty)
            NewLine();
        _text += closed.IsObject ? u'}' : u']';
        return _open.empty();
    }

    void Key(QStringView name)
    {
        Separate();
        AppendQuoted(name, _text);
        _text += u": "_s;
    }

    void String(QStringView text)
    {
        BeforeElement();
        AppendQuoted(text, _text);
    }

    void Literal(QStringView text)
    {
        BeforeElement();
        _text += text;
    }

    QString Take()
    {
        _text.squeeze();
        return std::exchange(_text, QString());
    }

private:
    struct Container {
        bool IsObject;
        bool Empty;
    };

    // A member's line starts at its name; an element's at the element.
    void BeforeElement()
    {
        if (!_open.empty() && !_open.back().IsObject)
            Separate();
    }

    void Separate()
    {
        Container& container = _open.back();
        if (!container.Empty)
            _text += u',';
        container.Empty = false;
        NewLine();
    }

    void NewLine()
    {
        _text += u"\r\n"_s;
        _text.resize(_text.size() + 2 * qsizetype(_open.size()), u' ');
    }

    QString _text;
    std::vector<Container> _open;
};

// Collects the environments from the reader's events. Depth 1 is the
// top-level object, 2 an environment (or a member that is ignored), 3 and
// more a variable's object or array value.
class EnvironmentCollector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EnvironmentCollector> {
public:
    explicit EnvironmentCollector(const NumberMaskingStream& stream)
        : _stream(stream)
    {
    }

    EnvironmentFile::Environments Environments;

    bool Null() { return Scalar(QString(), u"null"_s); }
    bool Bool(bool value)
    {
        const QString text = value ? u"true"_s : u"false"_s;
        return Scalar(text, text);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool)
    {
        if (Skipping())
            return true;
        const QString text = _stream.Number().toString();
        return Scalar(text, text);
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (!IsWholeUnicode(text, length))
            return false;
        if (Skipping())
            return true;
        const QString string = FromUtf8(text, length);
        if (_depth > 2) {
            _value.String(string);
            return true;
        }
        return Scalar(string, string);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (!IsWholeUnicode(text, length))
            return false;
        if (_depth == 1)
            return TopLevelName(FromUtf8(text, length));
        if (!_collecting)
            return true;
        if (_depth > 2) {
            _value.Key(FromUtf8(text, length));
            return true;
        }
        _variable = Shared(FromUtf8(text, length));
        if (_variables.Contains(_variable)) {
            // This environment and every one after it are dropped.
            _cut = true;
            _collecting = false;
            _otherNames.insert(_environment);
        }
        return true;
    }
    bool StartObject() { return Open(true); }
    bool StartArray() { return Open(false); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    // QString::fromUtf8 would take a leading U+FEFF for a byte-order mark and
    // drop it.
    static QString FromUtf8(const char* text, rapidjson::SizeType length)
    {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(text, length));
    }

    // The reader refuses an escaped high surrogate without its partner but
    // lets a lone low one through, encoded as ED B0..BF xx; refuse that too
    // rather than carry a broken character into a request.
    static bool IsWholeUnicode(const char* text, rapidjson::SizeType length)
    {
        for (rapidjson::SizeType i = 0; i + 1 < length; ++i) {
            if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0)
                return false;
        }
        return true;
    }

    // The environments of a file mostly repeat the same variable names; they
    // share one copy of each of the first few hundred.
    QString Shared(QString name)
    {
        const auto found = _variableNames.constFind(name);
        if (found != _variableNames.cend())
            return *found;
        if (_variableNames.size() < MaxSharedNames)
            _variableNames.insert(name);
        return name;
    }

    // A name repeated at the top level fails the whole file, so the reading
    // can stop there.
    bool TopLevelName(QString name)
    {
        if (Environments.Contains(name) || _otherNames.contains(name))
            return false;
        _name = std::move(name);
        return true;
    }

    // Inside a member that is no environment kept.
    bool Skipping() const { return _depth > 1 && !_collecting; }

    // A value that is no object or array: variable is its text as a
    // variable's value, written its text inside an object or array value.
    bool Scalar(const QString& variable, const QString& written)
    {
        switch (_depth) {
        case 0:
            // A top-level value that is no object gives no environments.
            return false;
        case 1:
            _otherNames.insert(std::move(_name));
            return true;
        case 2:
            if (_collecting)
                _variables.Set(_variable, variable);
            return true;
        default:
            if (_collecting)
                _value.Literal(written);
            return true;
        }
    }

    bool Open(bool isObject)
    {
        if (_depth == MaxDepth)
            return false;
        ++_depth;
        if (_depth == 1)
            return isObject;
        if (_depth == 2) {
            _collecting = isObject && !_cut;
            if (_collecting)
                _environment = std::move(_name);
            else
                _otherNames.insert(std::move(_name));
            return true;
        }
        if (_collecting)
            _value.Open(isObject);
        return true;
    }

    bool Close()
    {
        if (_depth == 2 && _collecting) {
            _variables.Squeeze();
            Environments.Set(std::move(_environment), std::exchange(_variables, {}));
        } else if (_depth > 2 && _collecting && _value.Close()) {
            _variables.Set(_variable, _value.Take());
        }
        if (_depth == 2) {
            _collecting = false;
            _variables = {};
        }
        --_depth;
        return true;
    }

    static constexpr qsizetype MaxSharedNames = 512;

    const NumberMaskingStream& _stream;
    int _depth = 0;
    // Whether the current environment is being kept: false in ignored
    // members, and once an environment has repeated a variable's name.
    bool _collecting = false;
    bool _cut = false;
    // The top-level names that are no kept environment, for finding repeats.
    QSet<QString> _otherNames;
    QString _name;
    QString _environment;
    EnvironmentFile::Variables _variables;
    QString _variable;
    QSet<QString> _variableNames;
    ValueWriter _value;
};

} // namespace

EnvironmentFile::Environments EnvironmentFile::Read(const QString& path)
{
    return Parse(TextFile::Read(path));
}

EnvironmentFile::Environments EnvironmentFile::Parse(const QString& text)
{
    NumberMaskingStream stream(text);
    EnvironmentCollector collector(stream);
    rapidjson::GenericReader<rapidjson::UTF16<ushort>, rapidjson::UTF8<>> reader;
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, collector).IsError() || !stream.AtEnd())
        return {};
    return std::move(collector.Environments);
}

} // namespace Quorvel::Core
