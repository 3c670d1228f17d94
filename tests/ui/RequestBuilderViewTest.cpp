/*
 * Tests RequestBuilderView inside a shown, active KeyCatcher window, finding its children by
 * object name and comparing GetCurrentRequest with HttpRequestModel values. Request and MapOf
 * build expected models from literals. ExpectSameRequest compares every field, with the headers
 * flattened to ordered pairs so that order counts. The tests cover which tabs each method shows,
 * how the body keeps or rewrites line endings, how LoadRequest handles values its combos do not
 * list, which inputs SetLoading disables, the looks and clicks of the send and cancel button,
 * Enter in the URL and body boxes, and the environment selector. window.Keys is compared with the
 * key combinations expected to reach the window past the builder.
 */
#include "RequestBuilderView.h"

#include "KeyValueEditor.h"

#include "../support/KeyCatcher.h"
#include "../support/QtPrinters.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Quorvel::Core;
using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

OrderedMap<QString, QString> MapOf(const Pairs& pairs)
{
    OrderedMap<QString, QString> map;
    for (const auto& [key, value] : pairs)
        map.Set(key, value);
    return map;
}

// The body is optional because an absent body differs from an empty one.
HttpRequestModel Request(const QString& method, const QString& url, std::optional<QString> body,
                         const QString& contentType, const Pairs& headers)
{
    HttpRequestModel request;
    request.Method = method;
    request.Url = url;
    request.Body = std::move(body);
    request.ContentType = contentType;
    request.Headers = MapOf(headers);
    return request;
}

void ExpectSameRequest(const HttpRequestModel& actual, const HttpRequestModel& expected)
{
    EXPECT_EQ(actual.Method, expected.Method);
    EXPECT_EQ(actual.Url, expected.Url);
    EXPECT_EQ(actual.Body, expected.Body);
    EXPECT_EQ(actual.ContentType, expected.ContentType);
    // Headers are compared as ordered lists of pairs, so both entries and order must match.
    EXPECT_EQ(Pairs(actual.Headers.begin(), actual.Headers.end()),
              Pairs(expected.Headers.begin(), expected.Headers.end()));
}

// Looks for an exact colour match anywhere in the image, and is used to find the white caption.
bool HasPixel(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The builder inside a shown, active window, as in the program.
class RequestBuilderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // addWidget makes builder a child of window, so the builder created with new in the
        // fixture is deleted along with the window.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(builder);
        window.resize(900, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The test also waits for activation, since the key and shortcut tests need the window to
        // have keyboard focus.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <typename T>
    T* Child(const QString& name) const
    {
        T* child = builder->findChild<T*>(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }

    QComboBox* MethodCombo() const { return Child<QComboBox>(u"MethodCombo"_s); }
    QComboBox* ContentTypeCombo() const { return Child<QComboBox>(u"ContentTypeCombo"_s); }
    QPlainTextEdit* BodyEditor() const { return Child<QPlainTextEdit>(u"BodyEditor"_s); }
    QPushButton* SendButton() const { return Child<QPushButton>(u"SendButton"_s); }
    QTabWidget* Tabs() const { return Child<QTabWidget>(u"RequestTabs"_s); }
    KeyValueEditor* HeadersEditor() const { return Child<KeyValueEditor>(u"HeadersEditor"_s); }

    QStringList TabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < Tabs()->count(); ++i)
            titles.append(Tabs()->tabText(i));
        return titles;
    }

    QString ShownTab() const { return Tabs()->tabText(Tabs()->currentIndex()); }

    int HeaderRowCount() const
    {
        int rows = 0;
        // Rows still in the editor's layout; a removed one may await deletion.
        for (QWidget* row : HeadersEditor()->findChildren<QWidget*>(u"KeyValueRow"_s))
            rows += row->parentWidget()->layout()->indexOf(row) >= 0 ? 1 : 0;
        return rows;
    }

    void Select(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        // Fails with the missing text named instead of passing index -1, which would leave the
        // combo with no selection.
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }

    KeyCatcher window;
    // Created without a parent; SetUp adds it to window's layout.
    RequestBuilderView* builder = new RequestBuilderView;
};

TEST_F(RequestBuilderViewTest, NewBuilderStartsIdleWithGetAndNoBody)
{
    // Method GET, empty URL, absent body, application/json, no headers.
    ExpectSameRequest(builder->GetCurrentRequest(), HttpRequestModel());

    EXPECT_EQ(TabTitles(), QStringList{u"Headers"_s});
    EXPECT_EQ(HeaderRowCount(), 1);
    // With no environments, the selector is hidden and nothing is chosen in it.
    EXPECT_TRUE(builder->EnvironmentSelector->isHidden());
    EXPECT_EQ(builder->EnvironmentSelector->currentIndex(), -1);
    EXPECT_TRUE(builder->UrlInput->placeholderText().startsWith(u"https://"_s));
    EXPECT_TRUE(builder->UrlInput->placeholderText().endsWith(u"/v1/resource"_s));
    EXPECT_EQ(SendButton()->text(), u"SEND 🚀"_s);
}

TEST_F(RequestBuilderViewTest, BodyTabFollowsTheMethodAndKeepsItsContent)
{
    struct Step {
        QString method;
        bool showBodyFirst;
        QStringList tabs;
        QString shown;
    };
    // Each step may first show the Body tab, then picks a method. POST, PUT and PATCH have a Body
    // tab, while DELETE and GET do not. The shown tab stays on Body across PUT then PATCH and
    // falls back to Headers when the tab goes. POST bringing the tab back does not show it again.
    const Step steps[] = {
        {u"POST"_s, false, {u"Headers"_s, u"Body"_s}, u"Headers"_s},
        {u"PUT"_s, true, {u"Headers"_s, u"Body"_s}, u"Body"_s},
        {u"PATCH"_s, false, {u"Headers"_s, u"Body"_s}, u"Body"_s},
        {u"DELETE"_s, false, {u"Headers"_s}, u"Headers"_s},
        {u"POST"_s, false, {u"Headers"_s, u"Body"_s}, u"Headers"_s},
        {u"GET"_s, true, {u"Headers"_s}, u"Headers"_s},
    };
    for (const Step& step : steps) {
        // Index 1 exists only while there are two tabs.
        if (step.showBodyFirst && Tabs()->count() == 2)
            Tabs()->setCurrentIndex(1);
        Select(MethodCombo(), step.method);
        EXPECT_EQ(TabTitles(), step.tabs) << step.method.toStdString();
        EXPECT_EQ(ShownTab(), step.shown) << step.method.toStdString();
    }

    // Body and content type chosen under POST are still sent after switching to DELETE.
    Select(MethodCombo(), u"POST"_s);
    Select(ContentTypeCombo(), u"text/plain"_s);
    QTest::keyClicks(BodyEditor(), u"hello"_s);
    Select(MethodCombo(), u"DELETE"_s);
    const HttpRequestModel request = builder->GetCurrentRequest();
    EXPECT_EQ(request.Method, u"DELETE"_s);
    EXPECT_EQ(request.Body, std::optional(u"hello"_s));
    EXPECT_EQ(request.ContentType, u"text/plain"_s);
}

TEST_F(RequestBuilderViewTest, BodyIsAbsentUntilTheEditorIsGivenText)
{
    // Each case gives the editor text in its own way, after which the body is present but empty,
    // where a new view has no body at all.
    const std::pair<const char*, std::function<void(RequestBuilderView&, QPlainTextEdit&)>> cases[] = {
        {"typing, then erasing", [](RequestBuilderView&, QPlainTextEdit& editor) {
             QTest::keyClick(&editor, Qt::Key_A);
             QTest::keyClick(&editor, Qt::Key_Backspace);
         }},
        {"Clear", [](RequestBuilderView& view, QPlainTextEdit&) { view.Clear(); }},
        {"loading a request without a body",
         [](RequestBuilderView& view, QPlainTextEdit&) { view.LoadRequest(HttpRequestModel()); }},
    };
    for (const auto& [name, giveText] : cases) {
        // A new view for each case, since each case must start from the untouched state.
        RequestBuilderView view;
        auto* editor = view.findChild<QPlainTextEdit*>(u"BodyEditor"_s);
        EXPECT_EQ(view.GetCurrentRequest().Body, std::nullopt) << name;
        giveText(view, *editor);
        EXPECT_EQ(view.GetCurrentRequest().Body, std::optional(QString())) << name;
    }
}

TEST_F(RequestBuilderViewTest, EveryEnterTheBodyEditorTakesIsACrLfLineBreak)
{
    Select(MethodCombo(), u"POST"_s);
    BodyEditor()->setFocus();
    // Return or Enter with any modifier other than Control or Meta breaks the line.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> breaks[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Return, Qt::ShiftModifier},
        {Qt::Key_Return, Qt::AltModifier},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier},
    };
    for (const auto& [key, modifiers] : breaks) {
        BodyEditor()->clear();
        QTest::keyClicks(BodyEditor(), u"{"_s);
        QTest::keyClick(BodyEditor(), key, modifiers);
        QTest::keyClick(BodyEditor(), Qt::Key_Tab);
        QTest::keyClicks(BodyEditor(), u"}"_s);
        // Each break becomes CR LF, so the body is {, CR, LF, tab, }.
        EXPECT_EQ(builder->GetCurrentRequest().Body, std::optional(u"{\r\n\t}"_s)) << key << " " << modifiers.toInt();
    }
    EXPECT_TRUE(BodyEditor()->hasFocus());
    // None of these keys passed through to the window.
    EXPECT_TRUE(window.Keys.isEmpty());

    // Ctrl+Enter and Meta+Enter are the window's send shortcut, not text.
    QTest::keyClick(BodyEditor(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(BodyEditor(), Qt::Key_Return, Qt::MetaModifier);
    EXPECT_EQ(builder->GetCurrentRequest().Body, std::optional(u"{\r\n\t}"_s));
    // Control and Meta with Return reach the window as key combinations and leave the body
    // unchanged.
    EXPECT_EQ(window.Keys, QList<QKeyCombination>({Qt::ControlModifier | Qt::Key_Return,
                                                   Qt::MetaModifier | Qt::Key_Return}));
}

TEST_F(RequestBuilderViewTest, ALoadedBodyComesBackByteForByte)
{
    // Line ends of every kind, and characters a plain-text export would rewrite.
    const QString bodies[] = {
        u"{\r\n  \"a\": 1\r\n}"_s,
        u"{\n\t\"a\": 1\n}"_s,
        u"one\rtwo\r\nthree\n\nfour"_s,
        u"{ \"a\": \"no\u00A0break\", \"b\": \"line\u2028sep\", \"c\": \"para\u2029sep\" }  "_s,
    };
    for (const QString& body : bodies) {
        // Each body is loaded and read back with no edit in between.
        builder->LoadRequest(Request(u"PUT"_s, u"https://h.test/"_s, body, u"application/xml"_s, {}));
        EXPECT_EQ(builder->GetCurrentRequest().Body, std::optional(body)) << body.toStdString();
    }

    // Once edited, every line break is CR LF, as a saved file has them.
    builder->LoadRequest(Request(u"PUT"_s, u"https://h.test/"_s, u"a\r\nb"_s, u"application/xml"_s, {}));
    // Index 1 is the Body tab, which exists because the method is PUT.
    Tabs()->setCurrentIndex(1);
    BodyEditor()->setFocus();
    BodyEditor()->moveCursor(QTextCursor::End);
    // The typed break is CR LF like the loaded one, which gives a, CR LF, b, CR LF, c.
    QTest::keyClick(BodyEditor(), Qt::Key_Return);
    QTest::keyClicks(BodyEditor(), u"c"_s);
    EXPECT_EQ(builder->GetCurrentRequest().Body, std::optional(u"a\r\nb\r\nc"_s));
    // Undone back to what was loaded, it is the loaded text again.
    QTest::keyClick(BodyEditor(), Qt::Key_Backspace);
    QTest::keyClick(BodyEditor(), Qt::Key_Backspace);
    // Two backspaces remove c and the new break, and what comes back is the loaded text exactly.
    EXPECT_EQ(builder->GetCurrentRequest().Body, std::optional(u"a\r\nb"_s));
}

TEST_F(RequestBuilderViewTest, ALongUrlComesBackWhole)
{
    // Leading and trailing spaces plus 40000 characters check that the URL is neither trimmed nor
    // cut at QLineEdit's default limit.
    const QString url = u"  https://example.com/?q="_s + QString(40000, u'x') + u" "_s;
    builder->LoadRequest(Request(u"GET"_s, url, std::nullopt, u"application/json"_s, {}));
    const QString loaded = builder->GetCurrentRequest().Url;
    EXPECT_EQ(loaded.size(), url.size());
    EXPECT_TRUE(loaded == url);
}

TEST_F(RequestBuilderViewTest, LoadRequestFillsEveryInputButTheEnvironment)
{
    builder->SetEnvironments({u"Dev"_s, u"Prod"_s});
    // The environment is not part of the request model, and LoadRequest leaves the choice as it
    // was.
    Select(builder->EnvironmentSelector, u"Prod"_s);

    const HttpRequestModel post = Request(u"POST"_s, u"https://api.example.com/items"_s, u"{}"_s, u"text/plain"_s,
                                          {{u"Accept"_s, u"*/*"_s}, {u"X-Id"_s, u"7"_s}});
    builder->LoadRequest(post);
    ExpectSameRequest(builder->GetCurrentRequest(), post);
    EXPECT_EQ(TabTitles(), (QStringList{u"Headers"_s, u"Body"_s}));
    // Two headers plus the trailing empty row.
    EXPECT_EQ(HeaderRowCount(), 3);
    EXPECT_EQ(builder->EnvironmentSelector->currentText(), u"Prod"_s);

    const HttpRequestModel get = Request(u"GET"_s, u"https://api.example.com/"_s, std::nullopt,
                                         u"application/json"_s, {});
    builder->LoadRequest(get);
    EXPECT_EQ(TabTitles(), QStringList{u"Headers"_s});
    // A loaded request without a body gives a present but empty body.
    EXPECT_EQ(builder->GetCurrentRequest().Body, std::optional(QString()));
}

TEST_F(RequestBuilderViewTest, LoadRequestWithAnUnlistedMethodChangesNothing)
{
    builder->LoadRequest(Request(u"POST"_s, u"https://a.example/"_s, u"old"_s, u"text/plain"_s, {{u"A"_s, u"1"_s}}));
    const HttpRequestModel before = builder->GetCurrentRequest();

    // Methods not in the combo make LoadRequest throw, including ones that differ only in case and
    // the empty string.
    for (const QString& method : {u"HEAD"_s, u"OPTIONS"_s, u"get"_s, u"Post"_s, QString()}) {
        try {
            builder->LoadRequest(Request(method, u"https://b.example/"_s, u"new"_s, u"application/json"_s, {}));
            ADD_FAILURE() << "no failure for " << method.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Sequence contains no elements");
        }
        // URL, body, content type and headers all keep the earlier request's values after the
        // failed load.
        ExpectSameRequest(builder->GetCurrentRequest(), before);
        EXPECT_EQ(TabTitles(), (QStringList{u"Headers"_s, u"Body"_s}));
    }
}

TEST_F(RequestBuilderViewTest, LoadRequestWithAnUnlistedContentTypeKeepsMethodUrlAndBody)
{
    // Content types are matched exactly, so a change of case counts as unlisted too.
    for (const QString& contentType : {u"text/html"_s, u"Application/json"_s}) {
        builder->LoadRequest(Request(u"GET"_s, u"https://a.example/"_s, std::nullopt, u"text/plain"_s,
                                     {{u"A"_s, u"1"_s}}));
        try {
            builder->LoadRequest(Request(u"PATCH"_s, u"https://b.example/"_s, u"new"_s, contentType,
                                         {{u"B"_s, u"2"_s}}));
            ADD_FAILURE() << "no failure for " << contentType.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Sequence contains no elements");
        }
        // Unlike an unlisted method, this failure leaves method, URL and body from the new
        // request, while content type and headers keep the earlier values and the Body tab follows
        // PATCH.
        ExpectSameRequest(builder->GetCurrentRequest(),
                          Request(u"PATCH"_s, u"https://b.example/"_s, u"new"_s, u"text/plain"_s, {{u"A"_s, u"1"_s}}));
        EXPECT_EQ(TabTitles(), (QStringList{u"Headers"_s, u"Body"_s}));
    }
}

TEST_F(RequestBuilderViewTest, ClearResetsTheRequestButKeepsContentTypeAndEnvironment)
{
    builder->SetEnvironments({u"Dev"_s, u"Prod"_s});
    Select(builder->EnvironmentSelector, u"Prod"_s);
    builder->LoadRequest(Request(u"POST"_s, u"https://a.example/"_s, u"body"_s, u"application/json"_s,
                                 {{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}}));
    Select(ContentTypeCombo(), u"text/plain"_s);
    // The Body tab is shown before Clear to check that Clear switches back to Headers.
    Tabs()->setCurrentIndex(1);

    builder->Clear();
    // Clear gives GET, an empty URL, an empty but present body and no headers, and keeps the
    // chosen content type.
    ExpectSameRequest(builder->GetCurrentRequest(),
                      Request(u"GET"_s, QString(), QString(), u"text/plain"_s, {}));
    EXPECT_EQ(TabTitles(), QStringList{u"Headers"_s});
    EXPECT_EQ(ShownTab(), u"Headers"_s);
    EXPECT_EQ(HeaderRowCount(), 1);
    EXPECT_EQ(builder->EnvironmentSelector->count(), 2);
    // The environment list and the choice made in it survive Clear.
    EXPECT_EQ(builder->EnvironmentSelector->currentText(), u"Prod"_s);
}

TEST_F(RequestBuilderViewTest, LoadingDisablesTheInputsAndTurnsSendIntoCancel)
{
    builder->SetEnvironments({u"Dev"_s});
    Select(MethodCombo(), u"POST"_s);
    // Inputs for editing the request, which are disabled while loading.
    const std::pair<const char*, QWidget*> locked[] = {
        {"URL", builder->UrlInput},
        {"method", MethodCombo()},
        {"headers", HeadersEditor()},
        {"add row", HeadersEditor()->findChild<QPushButton*>(u"AddRowButton"_s)},
        {"body", BodyEditor()}};
    // Stay enabled in both states, and the button among them is what cancels.
    const std::pair<const char*, QWidget*> open[] = {{"environment", builder->EnvironmentSelector},
                                                     {"content type", ContentTypeCombo()},
                                                     {"tabs", Tabs()},
                                                     {"button", SendButton()}};

    // Repeated values check that SetLoading can be called twice in a row. Each state is checked
    // after Clear and LoadRequest, which must not change it.
    for (const bool loading : {true, true, false, true, false}) {
        builder->SetLoading(loading);
        // Clearing and loading work in either state and leave it as it is.
        builder->Clear();
        builder->LoadRequest(Request(u"PUT"_s, u"https://a.example/"_s, u"x"_s, u"application/json"_s, {}));
        for (const auto& [name, widget] : locked)
            EXPECT_EQ(widget->isEnabled(), !loading) << name << " loading=" << loading;
        for (const auto& [name, widget] : open)
            EXPECT_TRUE(widget->isEnabled()) << name << " loading=" << loading;
        EXPECT_EQ(SendButton()->text(), loading ? u"CANCEL 🛑"_s : u"SEND 🚀"_s);
    }
}

TEST_F(RequestBuilderViewTest, SendAndCancelHaveTheirExactFacesAndAHoverAndPressedLook)
{
    QPushButton* button = SendButton();
    // A point of the face that the caption does not cover.
    auto face = [&] { return button->grab().toImage().pixelColor(4, button->height() / 2); };
    // Idle and loading have their own resting face colours.
    const std::pair<bool, QColor> states[] = {{false, QColor(0xFF, 0x45, 0x00)}, {true, QColor(0x8B, 0x00, 0x00)}};
    for (const auto& [loading, colour] : states) {
        SCOPED_TRACE(loading ? "loading" : "idle");
        builder->SetLoading(loading);
        // Focus and pointer are moved to the URL box so that the button is neither hovered nor
        // focused when its resting face is sampled.
        builder->UrlInput->setFocus();
        QTest::mouseMove(builder->UrlInput);
        // On X11 the pointer's leave arrives as an event of its own, later under load.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->underMouse(); }));
        EXPECT_EQ(face(), colour);
        EXPECT_TRUE(HasPixel(button->grab().toImage(), Qt::white)) << "a white caption";

        QTest::mouseMove(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }));
        const QColor hovered = face();
        EXPECT_NE(hovered, colour);
        button->setDown(true);
        const QColor pressed = face();
        button->setDown(false);
        EXPECT_NE(pressed, colour);
        // The pressed look must differ from both the resting and the hovered looks.
        EXPECT_NE(pressed, hovered);
    }
}

TEST_F(RequestBuilderViewTest, EachClickDoesWhatTheStateAtTheClickSays)
{
    // Like the main window: sending puts the builder into its loading state at once.
    QList<HttpRequestModel> sent;
    // The slot switches to loading at once, so the very next click already sees the loading state.
    QObject::connect(builder, &RequestBuilderView::OnSendRequested, builder, [this, &sent](const HttpRequestModel& r) {
        sent.append(r);
        builder->SetLoading(true);
    });
    QSignalSpy cancels(builder, &RequestBuilderView::OnCancelRequested);
    builder->UrlInput->setText(u"https://api.example.com/v1/resource"_s);

    for (int cycle = 1; cycle <= 3; ++cycle) {
        QTest::mouseClick(SendButton(), Qt::LeftButton);
        EXPECT_EQ(sent.size(), cycle);
        // Each cycle adds one send and two cancels. Before the third send the count is therefore
        // (3 - 1) * 2 = 4.
        EXPECT_EQ(cancels.size(), (cycle - 1) * 2);
        EXPECT_EQ(SendButton()->text(), u"CANCEL 🛑"_s);

        // A cancel click does not end the loading state; only SetLoading(false) does.
        QTest::mouseClick(SendButton(), Qt::LeftButton);
        // A second cancel click still cancels, since only SetLoading(false) ends the state.
        QTest::mouseClick(SendButton(), Qt::LeftButton);
        EXPECT_EQ(sent.size(), cycle);
        EXPECT_EQ(cancels.size(), cycle * 2);
        builder->SetLoading(false);
    }
    EXPECT_EQ(sent.last().Url, u"https://api.example.com/v1/resource"_s);
}

TEST_F(RequestBuilderViewTest, EnterInTheUrlBoxSendsOnceAndGoesNoFurther)
{
    // A window shortcut on Ctrl/Meta+Enter must not see the key press either.
    QAction shortcut;
    // Control, Meta and Control with keypad Enter are bound, so any press that leaked to the
    // window would trigger the action and be counted.
    shortcut.setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::META | Qt::Key_Return),
                           QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    window.addAction(&shortcut);
    QSignalSpy shortcutRuns(&shortcut, &QAction::triggered);
    QSignalSpy sends(builder, &RequestBuilderView::OnSendRequested);
    builder->UrlInput->setFocus();
    QTest::keyClicks(builder->UrlInput, u"example.com"_s);

    const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {
        {Qt::Key_Return, Qt::NoModifier},     {Qt::Key_Return, Qt::ControlModifier},
        {Qt::Key_Return, Qt::MetaModifier},   {Qt::Key_Return, Qt::ShiftModifier},
        {Qt::Key_Return, Qt::AltModifier},    {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
    };
    int expectedSends = 0;
    for (const auto& [key, modifiers] : presses) {
        QTest::keyClick(builder->UrlInput, key, modifiers);
        // Each press sends exactly once, whatever the modifier.
        EXPECT_EQ(sends.size(), ++expectedSends) << key << " " << modifiers.toInt();
    }
    // Enter is used up by the URL box: neither the window nor its shortcut sees it, and the text
    // is left unchanged.
    EXPECT_TRUE(window.Keys.isEmpty());
    EXPECT_EQ(shortcutRuns.size(), 0);
    // The sent request carries the URL exactly as it was typed.
    EXPECT_EQ(sends.last().at(0).value<HttpRequestModel>().Url, u"example.com"_s);
    EXPECT_EQ(builder->UrlInput->text(), u"example.com"_s);

    // Other keys are the text box's: one it does not use still reaches the window.
    QTest::keyClick(builder->UrlInput, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window.Keys, QList<QKeyCombination>({Qt::ControlModifier | Qt::Key_S}));
    EXPECT_EQ(sends.size(), expectedSends);
}

TEST_F(RequestBuilderViewTest, EnvironmentChoiceShowsOnlyWithNames)
{
    builder->SetEnvironments({u"Dev"_s, u"Prod"_s});
    EXPECT_FALSE(builder->EnvironmentSelector->isHidden());
    EXPECT_EQ(builder->EnvironmentSelector->count(), 2);
    EXPECT_EQ(builder->EnvironmentSelector->itemText(0), u"Dev"_s);
    EXPECT_EQ(builder->EnvironmentSelector->itemText(1), u"Prod"_s);
    // Setting names selects the first one.
    EXPECT_EQ(builder->EnvironmentSelector->currentText(), u"Dev"_s);

    builder->SetEnvironments({});
    EXPECT_TRUE(builder->EnvironmentSelector->isHidden());
    EXPECT_EQ(builder->EnvironmentSelector->count(), 0);
    // An empty list hides the selector and clears the choice, and the placeholder then reads No
    // Env.
    EXPECT_EQ(builder->EnvironmentSelector->currentIndex(), -1);
    EXPECT_EQ(builder->EnvironmentSelector->currentText(), QString());
    EXPECT_EQ(builder->EnvironmentSelector->placeholderText(), u"No Env"_s);

    builder->SetEnvironments({u"Staging"_s});
    EXPECT_FALSE(builder->EnvironmentSelector->isHidden());
    // A new list replaces the old one and selects its first entry.
    EXPECT_EQ(builder->EnvironmentSelector->currentText(), u"Staging"_s);
}

TEST_F(RequestBuilderViewTest, FocusEnvironmentOpensTheChoiceOnlyWhenShown)
{
    builder->UrlInput->setFocus();
    QTRY_VERIFY(builder->UrlInput->hasFocus());

    builder->FocusEnvironment();
    // With the selector hidden, FocusEnvironment leaves focus where it was and opens no popup.
    EXPECT_TRUE(builder->UrlInput->hasFocus());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    builder->SetEnvironments({u"Dev"_s, u"Prod"_s});
    builder->FocusEnvironment();
    // Once the selector is shown, FocusEnvironment opens its popup, which is the active popup
    // widget while it is open.
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    EXPECT_TRUE(builder->EnvironmentSelector->view()->isVisible());
    builder->EnvironmentSelector->hidePopup();
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    // Closing the popup leaves focus on the selector.
    QTRY_VERIFY(builder->EnvironmentSelector->hasFocus());
}

} // namespace
