#include "common/inputonlyto.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace gb {

namespace {

// How many popups deep one popup may be opened from another (a submenu of a submenu …)
// before the chain is taken for a loop.
constexpr int kPopupDepth = 16;

} // namespace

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

void InputOnlyTo::tell(Dropped what)
{
    if (mTold)
        mTold(what);
}

bool InputOnlyTo::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Drop: {
        if (!watched->isWidgetType() || takesInput(static_cast<QWidget *>(watched)))
            return false;
        // What a user did, told once: not the repeats of a held key, nor what a program sends.
        const bool repeat = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->isAutoRepeat();
        if (event->spontaneous() && !repeat)
            tell(Dropped::Input);
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyRelease:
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
        tell(Dropped::Command);
        return true;
    case QEvent::Close:
        // A close event that is not delivered counts as accepted: it is refused outright.
        if (!event->spontaneous() || !watched->isWidgetType() || takesInput(static_cast<QWidget *>(watched)))
            return false;
        event->ignore();
        tell(Dropped::Command);
        return true;
    default:
        return false;
    }
}

} // namespace gb
