// env.json: any bytes, decoded as a file is, read without a crash or a hang,
// and the environments equal those of a plain recursive reading of the
// file's rules: strict JSON, at most 64 levels, environments are the object
// members of a top-level object, a repeated name fails its object when that
// object is walked.
#include "FuzzCheck.h"
#include "ReferenceDecoder.h"

#include "EnvironmentFile.h"
#include "TextFile.h"

#include <optional>
#include <utility>
#include <vector>

using Quorvel::Core::EnvironmentFile;
using Quorvel::Core::TextFile;

namespace {

// The tree the reference reading builds. Container appends one entry to Names for each member, so
// Names[i] is the name of Members[i], and in an array each of those entries is an empty string. A
// literal keeps the Literal kind it starts with and holds true, false or null in Text.
struct Value {
    enum class Kind { Object, Array, String, Number, Literal };
    Kind Type = Kind::Literal;
    QString Text; // a string's text, a number or literal as written
    std::vector<QString> Names; // empty in an array
    std::vector<Value> Members;
};

// A recursive-descent reader over a borrowed string. _text is a reference, so the string passed in
// must outlive the Reader. _at is the one cursor that the parsing methods move forward. A method
// that meets input it cannot accept returns an empty optional or false, and the failure climbs up
// to Document.
class Reader {
public:
    explicit Reader(const QString& text)
        : _text(text)
    {
    }

    // Succeeds only when one value is read and nothing but JSON whitespace follows it. For
    // example, "1 2" reads 1, stops at the 2 with _at short of the end, and the whole document
    // fails.
    std::optional<Value> Document()
    {
        std::optional<Value> value = Parse(0);
        SkipSpace();
        if (!value || _at != _text.size())
            return std::nullopt;
        return value;
    }

private:
    // Past the end this returns U+FFFF, which equals none of the characters the reader looks for.
    // SkipSpace, Digits and the number checks therefore stop at the end without a bounds check of
    // their own.
    QChar Peek() const { return _at < _text.size() ? _text[_at] : QChar(0xFFFF); }

    void SkipSpace()
    {
        // Only the four JSON whitespace characters count. Any other space, such as U+00A0, is left
        // in place and makes the next token fail.
        while (Peek() == u' ' || Peek() == u'\t' || Peek() == u'\n' || Peek() == u'\r')
            ++_at;
    }

    // Consumes word only when the rest of the text starts with it. At the end, sliced(_at) is
    // empty, so any nonempty word fails.
    bool Take(QStringView word)
    {
        if (!QStringView(_text).sliced(_at).startsWith(word))
            return false;
        _at += word.size();
        return true;
    }

    std::optional<Value> Parse(int depth)
    {
        SkipSpace();
        Value value;
        const QChar c = Peek();
        if (c == u'{' || c == u'[') {
            // Document starts at depth 0 and each container hands depth + 1 to its members.
            // Containers nested 64 deep are read, and the 65th opening bracket fails the document.
            if (depth == 64)
                return std::nullopt;
            return Container(c == u'{', depth + 1);
        }
        if (c == u'"') {
            std::optional<QString> text = String();
            if (!text)
                return std::nullopt;
            value.Type = Value::Kind::String;
            value.Text = *text;
            return value;
        }
        // A literal is matched by prefix only: in "truex" this takes "true", and the stray x later
        // fails the enclosing container or Document.
        for (const QStringView literal : {u"true", u"false", u"null"}) {
            if (Take(literal)) {
                value.Text = literal.toString();
                return value;
            }
        }
        // Anything else must be a number. Text keeps its exact spelling, such as -0.5E+3, rather
        // than a converted value.
        const qsizetype start = _at;
        if (!Number())
            return std::nullopt;
        value.Type = Value::Kind::Number;
        value.Text = _text.sliced(start, _at - start);
        return value;
    }

    // Called with _at on the opening bracket, which the increment skips. Each round reads an
    // optional name and colon, one member, then either the closing bracket or a comma. A trailing
    // comma as in [1,] fails, because Parse then finds no value before the bracket.
    std::optional<Value> Container(bool isObject, int depth)
    {
        Value container;
        container.Type = isObject ? Value::Kind::Object : Value::Kind::Array;
        ++_at;
        SkipSpace();
        if (Take(isObject ? u"}" : u"]"))
            return container;
        for (;;) {
            QString name;
            if (isObject) {
                SkipSpace();
                if (Peek() != u'"')
                    return std::nullopt;
                std::optional<QString> text = String();
                SkipSpace();
                if (!text || !Take(u":"))
                    return std::nullopt;
                name = *text;
            }
            std::optional<Value> member = Parse(depth);
            if (!member)
                return std::nullopt;
            // An array member gets an empty name too, which keeps Names and Members the same
            // length.
            container.Names.push_back(name);
            container.Members.push_back(std::move(*member));
            SkipSpace();
            if (Take(isObject ? u"}" : u"]"))
                return container;
            if (!Take(u","))
                return std::nullopt;
        }
    }

    std::optional<char16_t> Hex4()
    {
        if (_at + 4 > _text.size())
            return std::nullopt;
        bool ok = false;
        const uint value = QStringView(_text).sliced(_at, 4).toUInt(&ok, 16);
        for (qsizetype i = _at; i < _at + 4; ++i) {
            if (!isxdigit(_text[i].unicode()) || _text[i].unicode() > 0x7F)
                return std::nullopt;
        }
        _at += 4;
        return ok ? std::optional<char16_t>(char16_t(value)) : std::nullopt;
    }

    // Called with _at on the opening quote. Raw characters below U+0020 fail, as JSON wants them
    // escaped. Any other raw character, an unpaired surrogate included, is copied as it is.
    std::optional<QString> String()
    {
        ++_at;
        QString text;
        for (;;) {
            if (_at >= _text.size())
                return std::nullopt;
            const QChar c = _text[_at++];
            if (c == u'"')
                return text;
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                text += c;
                continue;
            }
            if (_at >= _text.size())
                return std::nullopt;
            const QChar escape = _text[_at++];
            // simple and meaning line up by index: the escape n at position 5 in simple maps to
            // the newline at position 5 in meaning.
            const QString simple = u"\"\\/bfnrt"_qs;
            const QString meaning = u"\"\\/\b\f\n\r\t"_qs;
            if (simple.contains(escape)) {
                text += meaning[simple.indexOf(escape)];
                continue;
            }
            if (escape != u'u')
                return std::nullopt;
            const std::optional<char16_t> unit = Hex4();
            if (!unit)
                return std::nullopt;
            // A surrogate escape must be one half of a pair.
            if (QChar::isLowSurrogate(*unit))
                return std::nullopt;
            if (QChar::isHighSurrogate(*unit)) {
                if (!Take(u"\\u"))
                    return std::nullopt;
                const std::optional<char16_t> low = Hex4();
                if (!low || !QChar::isLowSurrogate(*low))
                    return std::nullopt;
                text += QChar(*unit);
                text += QChar(*low);
                continue;
            }
            text += QChar(*unit);
        }
    }

    // Reads one or more ASCII digits and reports whether there was at least one.
    bool Digits()
    {
        const qsizetype start = _at;
        while (Peek() >= u'0' && Peek() <= u'9')
            ++_at;
        return _at > start;
    }

    // Follows the JSON number grammar: an optional minus, then either a lone 0 or a digit 1–9 with
    // more digits, then an optional fraction and exponent, each needing at least one digit. For 01
    // it stops after the 0 and returns true, leaving the 1 to fail the caller; "1." and "+1" fail
    // here.
    bool Number()
    {
        Take(u"-");
        if (!Take(u"0") && !(Peek() >= u'1' && Peek() <= u'9' && Digits()))
            return false;
        if (Take(u".") && !Digits())
            return false;
        if (Take(u"e") || Take(u"E")) {
            if (!Take(u"+"))
                Take(u"-");
            if (!Digits())
                return false;
        }
        return true;
    }

    const QString& _text;
    qsizetype _at = 0;
};

// Compares each name with every earlier one and reports true at the first repeat.
bool HasRepeatedName(const Value& object)
{
    for (std::size_t i = 0; i < object.Names.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (object.Names[i] == object.Names[j])
                return true;
        }
    }
    return false;
}

QString Quoted(const QString& text)
{
    QString out = u"\""_qs;
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c == u'\b')
            out += u"\\b"_qs;
        else if (c == u'\f')
            out += u"\\f"_qs;
        else if (c == u'\n')
            out += u"\\n"_qs;
        else if (c == u'\r')
            out += u"\\r"_qs;
        else if (c == u'\t')
            out += u"\\t"_qs;
        else if (c.unicode() < 0x20)
            out += u"\\u00"_qs + QString::number(c.unicode() >> 4, 16) + QString::number(c.unicode() & 0xF, 16);
        else
            out += c;
    }
    return out + u'"';
}

// Members on lines of their own, two spaces per level, CR LF between lines.
QString Written(const Value& value, int level)
{
    if (value.Type == Value::Kind::String)
        return Quoted(value.Text);
    if (value.Type != Value::Kind::Object && value.Type != Value::Kind::Array)
        return value.Text;
    const bool isObject = value.Type == Value::Kind::Object;
    // An empty container stays on one line, as {} or [], with no line break inside.
    if (value.Members.empty())
        return isObject ? u"{}"_qs : u"[]"_qs;
    // For {"a":[1]} at level 0 this gives the lines {, then two spaces and "a": [, then four
    // spaces and 1, then two spaces and ], then }, all joined by CR LF.
    QStringList lines;
    for (std::size_t i = 0; i < value.Members.size(); ++i)
        lines.append(QString(2 * (level + 1), u' ') + (isObject ? Quoted(value.Names[i]) + u": "_qs : QString())
                     + Written(value.Members[i], level + 1));
    return (isObject ? u"{\r\n"_qs : u"[\r\n"_qs) + lines.join(u",\r\n"_qs) + u"\r\n"_qs + QString(2 * level, u' ')
        + (isObject ? u'}' : u']');
}

// A variable's text: a string without its quotes, a number as written, true or false as words,
// null as an empty string, and an object or array as the multi-line JSON that Written produces
// from level 0.
QString VariableText(const Value& value)
{
    if (value.Type == Value::Kind::String || value.Type == Value::Kind::Number)
        return value.Text;
    if (value.Type == Value::Kind::Literal)
        return value.Text == u"null"_qs ? QString() : value.Text;
    return Written(value, 0);
}

using Environments = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

// A text that is not a valid document, whose top is not an object, or whose top object repeats an
// environment name gives no environments at all. Members that are not objects are skipped. The
// first environment with a repeated variable name ends the walk, so for
// {"a":{},"b":5,"c":{"x":1,"x":2},"d":{}} only a is kept.
Environments Expected(const QString& text)
{
    Environments environments;
    const std::optional<Value> root = Reader(text).Document();
    if (!root || root->Type != Value::Kind::Object || HasRepeatedName(*root))
        return environments;
    for (std::size_t i = 0; i < root->Members.size(); ++i) {
        const Value& environment = root->Members[i];
        if (environment.Type != Value::Kind::Object)
            continue;
        if (HasRepeatedName(environment))
            break;
        std::vector<std::pair<QString, QString>> variables;
        for (std::size_t j = 0; j < environment.Members.size(); ++j)
            variables.emplace_back(environment.Names[j], VariableText(environment.Members[j]));
        environments.emplace_back(root->Names[i], std::move(variables));
    }
    return environments;
}

// Copies the loader's result into the same vector-of-pairs shape, so the comparison covers
// environment order, variable order and every name and value.
Environments Loaded(const EnvironmentFile::Environments& loaded)
{
    Environments environments;
    for (const auto& [name, variables] : loaded)
        environments.emplace_back(name, std::vector<std::pair<QString, QString>>(variables.begin(), variables.end()));
    return environments;
}

} // namespace

// The two sides start from the same bytes, each through its own decoder, so a decoding difference
// shows up here as well as a parsing one. This finding prints no detail text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = BytesOf(data, size);
    const Environments loaded = Loaded(EnvironmentFile::Parse(TextFile::Decode(bytes)));
    Check(loaded == Expected(ReferenceDecoder::File(bytes)), "differs from the plain reading");
    return 0;
}
