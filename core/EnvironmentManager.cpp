#include "EnvironmentManager.h"

#include "TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <rapidjson/reader.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t MaxDepth = 64;

// One value of env.json. Objects keep their members in document order and
// with repeated names, so that a repeat is found only when its object is walked.
struct JsonNode {
    enum class Kind { Object, Array, String, Number, True, False, Null };

    Kind Type = Kind::Null;
    QString Name; // the member name, inside an object
    QString Text; // a string's text or a number as written
    std::vector<JsonNode> Children;
};

// Builds a JsonNode tree from the reader's events.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    // numbers: the texts of the document's numbers, in order; each one stands
    // in the parsed text as 0.
    explicit TreeBuilder(const QStringList& numbers)
        : _numbers(numbers)
    {
    }

    std::optional<JsonNode> Root;

    bool Null() { return Add(JsonNode::Kind::Null); }
    bool Bool(bool value) { return Add(value ? JsonNode::Kind::True : JsonNode::Kind::False); }
    bool RawNumber(const char*, rapidjson::SizeType, bool)
    {
        return _numbersSeen < _numbers.size() && Add(JsonNode::Kind::Number, _numbers[_numbersSeen++]);
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return IsWholeUnicode(text, length) && Add(JsonNode::Kind::String, FromUtf8(text, length));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        _name = FromUtf8(text, length);
        return IsWholeUnicode(text, length);
    }
    bool StartObject() { return Open(JsonNode::Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(JsonNode::Kind::Array); }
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

    bool Add(JsonNode::Kind type, QString text = {})
    {
        JsonNode node;
        node.Type = type;
        node.Name = std::exchange(_name, {});
        node.Text = std::move(text);
        return Attach(std::move(node));
    }

    bool Open(JsonNode::Kind type)
    {
        if (_open.size() == MaxDepth)
            return false;
        JsonNode node;
        node.Type = type;
        node.Name = std::exchange(_name, {});
        _open.push_back(std::move(node));
        return true;
    }

    bool Close()
    {
        JsonNode node = std::move(_open.back());
        _open.pop_back();
        return Attach(std::move(node));
    }

    bool Attach(JsonNode&& node)
    {
        if (_open.empty())
            Root = std::move(node);
        else
            _open.back().Children.push_back(std::move(node));
        return true;
    }

    const QStringList& _numbers;
    qsizetype _numbersSeen = 0;
    std::vector<JsonNode> _open;
    QString _name;
};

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

// The reader refuses numbers beyond the range of a double (1e400) even when
// it hands over their text, though they are valid JSON. So every number goes
// to the reader as 0 and its text is taken from here, in document order. A
// run of number characters outside strings that is no single number is left
// as it stands, for the reader to refuse.
QString NumbersAsZero(const QString& text, QStringList& numbers)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype end = i + 1;
        if (text[i] == u'"') {
            while (end < size && text[end] != u'"')
                end += text[end] == u'\\' ? 2 : 1;
            end = std::min(end + 1, size);
        } else if (IsNumberCharacter(text[i])) {
            while (end < size && IsNumberCharacter(text[end]))
                ++end;
            const QStringView run = QStringView(text).sliced(i, end - i);
            if (IsJsonNumber(run)) {
                numbers.append(run.toString());
                result += u'0';
                i = end;
                continue;
            }
        }
        result += QStringView(text).sliced(i, end - i);
        i = end;
    }
    return result;
}

std::optional<JsonNode> ParseJson(const QString& text)
{
    QStringList numbers;
    const QString parsed = NumbersAsZero(text, numbers);
    using Utf16 = rapidjson::UTF16<ushort>;
    rapidjson::GenericStringStream<Utf16> stream(parsed.utf16());
    rapidjson::GenericReader<Utf16, rapidjson::UTF8<>> reader;
    TreeBuilder builder(numbers);
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, builder).IsError())
        return std::nullopt;
    // The reader stops at a NUL character as at the end of the text.
    if (stream.Tell() != static_cast<std::size_t>(parsed.size()))
        return std::nullopt;
    return std::move(builder.Root);
}

bool HasRepeatedName(const JsonNode& object)
{
    QSet<QString> names;
    for (const JsonNode& member : object.Children) {
        if (names.contains(member.Name))
            return true;
        names.insert(member.Name);
    }
    return false;
}

void AppendQuoted(const QString& text, QString& out)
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

// Writes an object or array anew: two spaces per level, CR LF between lines.
void AppendJson(const JsonNode& node, qsizetype level, QString& out)
{
    switch (node.Type) {
    case JsonNode::Kind::String: AppendQuoted(node.Text, out); return;
    case JsonNode::Kind::Number: out += node.Text; return;
    case JsonNode::Kind::True: out += u"true"_s; return;
    case JsonNode::Kind::False: out += u"false"_s; return;
    case JsonNode::Kind::Null: out += u"null"_s; return;
    case JsonNode::Kind::Object:
    case JsonNode::Kind::Array: break;
    }
    const bool isObject = node.Type == JsonNode::Kind::Object;
    if (node.Children.empty()) {
        out += isObject ? u"{}"_s : u"[]"_s;
        return;
    }
    out += isObject ? u'{' : u'[';
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
        const JsonNode& child = node.Children[i];
        out += u"\r\n"_s + QString(2 * (level + 1), u' ');
        if (isObject) {
            AppendQuoted(child.Name, out);
            out += u": "_s;
        }
        AppendJson(child, level + 1, out);
        if (i + 1 < node.Children.size())
            out += u',';
    }
    out += u"\r\n"_s + QString(2 * level, u' ') + (isObject ? u'}' : u']');
}

QString ValueText(const JsonNode& value)
{
    switch (value.Type) {
    case JsonNode::Kind::String:
    case JsonNode::Kind::Number: return value.Text;
    case JsonNode::Kind::Null: return QString();
    default: {
        QString text;
        AppendJson(value, 0, text);
        return text;
    }
    }
}

} // namespace

void EnvironmentManager::Load(const QString& folder)
{
    Environments = {};
    const QString path = QDir(folder).filePath(u"env.json"_s);
    if (!QFileInfo::exists(path))
        return;
    try {
        const std::optional<JsonNode> root = ParseJson(TextFile::Read(path));
        if (!root || root->Type != JsonNode::Kind::Object || HasRepeatedName(*root))
            return;
        for (const JsonNode& environment : root->Children) {
            if (environment.Type != JsonNode::Kind::Object)
                continue;
            if (HasRepeatedName(environment))
                return;
            Variables variables;
            for (const JsonNode& variable : environment.Children)
                variables.Set(variable.Name, ValueText(variable));
            Environments.Set(environment.Name, std::move(variables));
        }
    } catch (const std::exception&) {
        // A broken env.json is dropped without a word; what loaded before stays.
    }
}

HttpRequestModel EnvironmentManager::ApplyVariables(const HttpRequestModel& request,
                                                    const QString& environmentName) const
{
    if (environmentName.isEmpty())
        return request;
    const Variables* variables = Environments.Find(environmentName);
    if (!variables)
        return request;

    HttpRequestModel result;
    result.Method = request.Method;
    result.Url = Replace(request.Url, *variables);
    result.Body = Replace(request.Body, *variables);
    result.ContentType = request.ContentType;
    for (const auto& [name, value] : request.Headers)
        result.Headers.Set(Replace(name, *variables), Replace(value, *variables));
    return result;
}

QString EnvironmentManager::Replace(const QString& text, const Variables& variables)
{
    // A reference is "{{", the shortest run of one or more characters other
    // than a line feed that "}}" follows, then "}}".
    const qsizetype size = text.size();
    QString result;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i + 5 <= size) {
        if (text[i] != u'{' || text[i + 1] != u'{') {
            ++i;
            continue;
        }
        qsizetype close = -1;
        qsizetype j = i + 2;
        for (; j + 1 < size && text[j] != u'\n'; ++j) {
            if (j > i + 2 && text[j] == u'}' && text[j + 1] == u'}') {
                close = j;
                break;
            }
        }
        if (close < 0) {
            // Every start before j would search the same line for "}}" in vain.
            i = j;
            continue;
        }
        const QString key = text.sliced(i + 2, close - i - 2).trimmed();
        if (const QString* value = variables.Find(key)) {
            result += QStringView(text).sliced(copied, i - copied) + *value;
            copied = close + 2;
        }
        i = close + 2;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

std::optional<QString> EnvironmentManager::Replace(const std::optional<QString>& text, const Variables& variables)
{
    if (!text)
        return text;
    return Replace(*text, variables);
}

} // namespace Quorvel::Core
