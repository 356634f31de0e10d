#include "platform/ui/Headless.h"
#include "platform/ui/MsgBoxDialog.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <utility>

namespace ui
{

namespace
{

struct MsgBoxState {
    std::string appTitle;
    MsgBoxResponder responder;
    std::vector<MsgBoxCall> calls;
};

// The texts of the boxes answered unseen, kept per thread: each is taken by the member of the
// thread that asked, to tell its host why it failed.
std::vector<std::string> &unanswered()
{
    thread_local std::vector<std::string> texts;
    return texts;
}

// How many texts wait in any thread's list. Callers take their texts after every step and almost
// always find none: this spares them the look at their thread's.
std::atomic<long> unansweredAnywhere{0};

MsgBoxState &state()
{
    static MsgBoxState s;
    return s;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    const char *caption;
    int answer;
};

// The buttons of each button set, left to right, with the captions of a Japanese system.
std::vector<ButtonSpec> buttonsOf(int set)
{
    const ButtonSpec ok{QMessageBox::Ok, "OK", vbOK};
    const ButtonSpec cancel{QMessageBox::Cancel, "キャンセル", vbCancel};
    const ButtonSpec yes{QMessageBox::Yes, "はい(&Y)", vbYes};
    const ButtonSpec no{QMessageBox::No, "いいえ(&N)", vbNo};
    const ButtonSpec abort{QMessageBox::Abort, "中止(&A)", vbAbort};
    const ButtonSpec retry{QMessageBox::Retry, "再試行(&R)", vbRetry};
    const ButtonSpec ignore{QMessageBox::Ignore, "無視(&I)", vbIgnore};
    switch (set) {
    case vbOKCancel:
        return {ok, cancel};
    case vbAbortRetryIgnore:
        return {abort, retry, ignore};
    case vbYesNoCancel:
        return {yes, no, cancel};
    case vbYesNo:
        return {yes, no};
    case vbRetryCancel:
        return {retry, cancel};
    default:
        return {ok};
    }
}

QMessageBox::Icon iconOf(int icon)
{
    switch (icon) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// No screen shows more characters than this in one box; the rest of a longer text is never laid
// out (a megabyte would take the box seconds to measure).
constexpr qsizetype kMostCharactersShown = 20000;
// Room kept on the screen for what the box's own size does not count: the window's frame and
// title bar.
constexpr int kWindowFrameHeight = 64;

// The text laid out in lines of at most `width` pixels: broken at word boundaries where a line
// has one and between characters where it has none (a long path, a Japanese sentence), at most
// `maxLines` of them; a longer text ends its last line with "…".
QString WrappedText(const QString &text, const QFont &font, qreal width, int maxLines)
{
    const bool longer = text.size() > kMostCharactersShown;
    QString source = text.left(kMostCharactersShown);
    if (longer && source.back().isHighSurrogate())
        source.chop(1);
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));

    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList paragraphs = source.split(QChar('\n'));
    for (const QString &paragraph : paragraphs) {
        if (lines.size() > maxLines)
            break;
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() <= maxLines;
             line = layout.createLine()) {
            line.setLineWidth(width);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QChar(' ')))
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    if (lines.size() <= maxLines && !longer)
        return lines.join(QChar('\n'));

    lines = lines.mid(0, maxLines);
    const QFontMetricsF metrics(font);
    const QString more(QChar(0x2026));
    QString &last = lines.back();
    while (!last.isEmpty() && metrics.horizontalAdvance(last + more) > width)
        last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
    last += more;
    return lines.join(QChar('\n'));
}

// A box fits its screen whatever its text. Qt's box keeps its text unwrapped while the box is
// at most half the screen wide (and at most 500 pixels); past that it wraps only at word
// boundaries, so a word without a break (a long path, a Japanese sentence) widens it up to the
// whole screen, and nothing bounds its height. So the text comes to the box already wrapped
// within that half, and cut after the lines that leave room for the window's frame. The widths
// and heights are the box's own, measured with its icon and buttons.
void FitTextToScreen(QMessageBox &box, const QString &text)
{
    QScreen *screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen || !box.layout())
        return;
    const QRect room = screen->availableGeometry();
    const int unwrappedLimit = std::min(room.width() / 2, 500);
    const QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const QFont font = label ? label->font() : box.font();
    const qreal lineHeight = QFontMetricsF(font).lineSpacing();
    const auto needed = [&box] {
        box.layout()->activate();
        return box.layout()->totalMinimumSize();
    };

    // What the box needs besides its text, from its size with one line that is wider than the
    // buttons.
    box.setText(QString(200, QChar('X')));
    const QSize oneLine = needed();
    const int besideWidth = oneLine.width() - (label ? label->minimumSizeHint().width() : 0);
    const int besideHeight = oneLine.height() - qCeil(lineHeight) + kWindowFrameHeight;
    qreal width = std::max(64, unwrappedLimit - besideWidth - 2);
    int maxLines = std::max(1, static_cast<int>((room.height() - besideHeight) / lineHeight));
    // Rounding can still tip the measured box over a limit by a pixel or a line: one more try
    // mends that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        box.setText(WrappedText(text, font, width, maxLines));
        const QSize size = needed();
        const int wider = size.width() - unwrappedLimit;
        const int taller = size.height() + kWindowFrameHeight - room.height();
        if ((wider <= 0 || width <= 64) && (taller <= 0 || maxLines <= 1))
            break;
        if (wider > 0)
            width = std::max(qreal(64), width - wider - 1);
        if (taller > 0)
            maxLines = std::max(1, maxLines - qCeil(taller / lineHeight));
    }
}

// The answer of a box's default button.
int defaultAnswer(const MsgBoxCall &call)
{
    const std::vector<ButtonSpec> buttons = buttonsOf(call.buttons);
    const std::size_t index = static_cast<std::size_t>(call.defaultButton / 256);
    return buttons[index < buttons.size() ? index : 0].answer;
}

} // namespace

namespace detail
{

MsgBoxDialog makeMsgBoxDialog(const MsgBoxCall &call, QWidget *parent)
{
    MsgBoxDialog dialog;
    dialog.box =
        std::make_unique<QMessageBox>(iconOf(call.icon), QString::fromStdString(call.title),
                                      QString::fromStdString(call.text), QMessageBox::NoButton, parent);
    // The program's texts are plain: a name in a message that looks like markup is shown as
    // it is, never rendered.
    dialog.box->setTextFormat(Qt::PlainText);
    for (const auto &spec : buttonsOf(call.buttons)) {
        QPushButton *button = dialog.box->addButton(spec.button);
        button->setText(QString::fromUtf8(spec.caption));
        dialog.answers.emplace_back(button, spec.answer);
    }
    FitTextToScreen(*dialog.box, QString::fromStdString(call.text));
    const std::size_t defaultIndex = static_cast<std::size_t>(call.defaultButton / 256);
    if (defaultIndex < dialog.answers.size())
        dialog.box->setDefaultButton(static_cast<QPushButton *>(dialog.answers[defaultIndex].first));
    return dialog;
}

int MsgBoxDialog::answer() const
{
    for (const auto &[button, answer] : answers)
        if (box->clickedButton() == button)
            return answer;
    return answers.size() == 1 ? answers.front().second : vbCancel;
}

} // namespace detail

void SetAppTitle(const std::string &title)
{
    state().appTitle = title;
}

std::string AppTitle()
{
    if (!state().appTitle.empty())
        return state().appTitle;
    return QCoreApplication::applicationName().toStdString();
}

int MsgBox(const std::string &text, int buttons, const std::string &title)
{
    MsgBoxCall call;
    call.text = text;
    call.buttons = buttons & 0x7;
    call.icon = buttons & 0x70;
    call.defaultButton = buttons & 0x300;
    call.title = title.empty() ? AppTitle() : title;
    if (call.buttons > vbRetryCancel)
        call.buttons = vbOKOnly;

    auto &s = state();
    if (s.responder) {
        s.calls.push_back(call);
        // A copy: the responder may replace itself while it runs.
        MsgBoxResponder responder = s.responder;
        return responder(call);
    }
    if (detail::nobodyToAnswer("MsgBox called with no test responder installed; text: " + text,
                               call.title + ": " + text)) {
        unanswered().push_back(text);
        unansweredAnywhere.fetch_add(1, std::memory_order_relaxed);
        return defaultAnswer(call);
    }
    detail::MsgBoxDialog dialog = detail::makeMsgBoxDialog(call, QApplication::activeWindow());
    RunEventLoop([&dialog] { return dialog.box->exec(); });
    return dialog.answer();
}

void SetMsgBoxResponder(MsgBoxResponder responder)
{
    state().responder = std::move(responder);
    state().calls.clear();
}

const std::vector<MsgBoxCall> &MsgBoxCalls()
{
    return state().calls;
}

void ClearMsgBoxCalls()
{
    state().calls.clear();
}

std::vector<std::string> TakeUnansweredTexts()
{
    if (unansweredAnywhere.load(std::memory_order_relaxed) == 0)
        return {};
    std::vector<std::string> &texts = unanswered();
    unansweredAnywhere.fetch_sub(static_cast<long>(texts.size()), std::memory_order_relaxed);
    return std::exchange(texts, {});
}

ScopedMsgBoxResponder::ScopedMsgBoxResponder(MsgBoxResponder responder) : previous_(state().responder)
{
    SetMsgBoxResponder(std::move(responder));
}

ScopedMsgBoxResponder::~ScopedMsgBoxResponder()
{
    state().responder = std::move(previous_);
}

} // namespace ui
