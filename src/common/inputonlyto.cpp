#include "common/inputonlyto.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace gb {

namespace {

// How many popups deep one popup may be opened from another (a submenu of a submenu …)
// before the chain is taken for a loop.
constexpr int kPopupDepth = 16;

// Keys that only change what the next key means.
bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// What addKeyCommands was given, each answering while its owner lives.
struct KeyCommands {
    QPointer<QObject> owner;
    std::function<bool(const QWidget *, const QKeyEvent *)> isCommand;
};

std::vector<KeyCommands> &keyCommands()
{
    static std::vector<KeyCommands> all;
    return all;
}

bool isKeyCommand(const QWidget *widget, const QKeyEvent *key)
{
    const auto &all = keyCommands();
    return std::any_of(all.begin(), all.end(), [&](const KeyCommands &k) { return k.owner && k.isCommand(widget, key); });
}

} // namespace

void InputOnlyTo::addKeyCommands(QObject *owner, std::function<bool(const QWidget *, const QKeyEvent *)> isCommand)
{
    auto &all = keyCommands();
    std::erase_if(all, [](const KeyCommands &k) { return !k.owner; });
    all.push_back({owner, std::move(isCommand)});
}

InputOnlyTo::InputOnlyTo(QWidget *window) : mWindow(window)
{
    qApp->installEventFilter(this);
}

InputOnlyTo::~InputOnlyTo()
{
    qApp->removeEventFilter(this);
}

void InputOnlyTo::alsoTo(QWidget *window)
{
    mAlso << window;
}

QWidget *InputOnlyTo::lastShown() const
{
    for (auto it = mAlso.rbegin(); it != mAlso.rend(); ++it)
        if (*it && (*it)->isVisible())
            return *it;
    return mWindow && mWindow->isVisible() ? mWindow.data() : nullptr;
}

bool InputOnlyTo::takesInput(const QWidget *widget, int depth) const
{
    const QWidget *top = widget ? widget->window() : nullptr;
    if (!top || depth > kPopupDepth)
        return false;
    if (top == mWindow || top->isModal())
        return true;
    if (std::any_of(mAlso.begin(), mAlso.end(), [top](const QPointer<QWidget> &w) { return w == top; }))
        return true;
    if (top->windowType() != Qt::Popup)
        return false;
    // A popup (a combo box's list, a context menu, a submenu, a completion list) is a window
    // of its own, but it is used as a part of the window it was opened from: the widget that
    // owns it, or for a completion list the field it completes, which it hands its keys to;
    // one opened for no widget at all belongs to the window that was active.
    const QWidget *from = top->parentWidget();
    if (!from)
        from = top->focusProxy();
    if (!from)
        from = QApplication::activeWindow();
    return from && from != top && takesInput(from, depth + 1);
}

void InputOnlyTo::tell(Dropped what, QWidget *meantFor)
{
    if (mTold)
        mTold(what, meantFor);
}

bool InputOnlyTo::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Drop: {
        if (!watched->isWidgetType() || takesInput(static_cast<QWidget *>(watched)))
            return false;
        // What a user did, told once: not the repeats of a held key, nor what a program sends.
        // A key is told at its press, but a modifier (Alt, Ctrl, Shift...) at its release: its
        // press begins a shortcut, and a window brought forward then would take the keyboard
        // focus, so that the window system handed the shortcut's key to that window instead of
        // the one it was typed in, where it is a command.
        bool told = event->spontaneous();
        Dropped what = Dropped::Input;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            told = told && !key->isAutoRepeat() && isModifier(key->key()) == (event->type() == QEvent::KeyRelease);
            if (told && event->type() == QEvent::KeyPress && isKeyCommand(static_cast<QWidget *>(watched), key))
                what = Dropped::Command;
        }
        if (told)
            tell(what, static_cast<QWidget *>(watched));
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return watched->isWidgetType() && !takesInput(static_cast<QWidget *>(watched));
    case QEvent::Shortcut:
        // Shortcuts go to actions, which belong to no one window: the window they were
        // typed in is the active one.
        if (takesInput(QApplication::activeWindow()))
            return false;
        tell(Dropped::Command, nullptr);
        return true;
    case QEvent::Close:
        // A close event that is not delivered counts as accepted: it is refused outright.
        if (!event->spontaneous() || !watched->isWidgetType() || takesInput(static_cast<QWidget *>(watched)))
            return false;
        event->ignore();
        tell(Dropped::Command, static_cast<QWidget *>(watched));
        return true;
    default:
        return false;
    }
}

} // namespace gb
