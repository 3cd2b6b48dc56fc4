#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace gb {

// While it lives, user input (mouse, keys, wheel, touch, tablets, gestures, input methods,
// context menus, drops, shortcuts, and the window manager's close button) reaches only the
// given windows and modal dialogs, and the popups they open (lists, menus, completions);
// input for every other window is dropped, as a modal window drops it. For a run that serves
// events so that its progress window repaints and its Abort button can be pressed, while the
// windows whose data the run works on must take no command meanwhile. Timers, posted events
// and paints are left alone, and so is a close that the program itself asks for.
//
//   InputOnlyTo only(progressWindow);
//   QCoreApplication::processEvents();
class InputOnlyTo : public QObject
{
public:
    // What a user tried that was dropped: a press of a button or key, a touch or a drop, or a
    // command (a shortcut, or a close asked by the window system).
    enum class Dropped { Input, Command };

    // A null window lets input reach modal dialogs only.
    explicit InputOnlyTo(QWidget *window);
    ~InputOnlyTo() override;

    // Lets input reach one more window too.
    void alsoTo(QWidget *window);
    // Called with every user's action dropped, and the widget it was meant for (null for a
    // shortcut), from the handler of the event that carried it: it must open no dialog there.
    // Moves of the mouse, releases and the like are not told, but a modifier key (Alt, Ctrl,
    // Shift...) is told at its release, not its press, so that the key typed with it still
    // goes to the window it was typed in.
    void onDropped(std::function<void(Dropped, QWidget *)> told) { mTold = std::move(told); }
    // The window given last (the one at construction counts first) that is still shown;
    // null when none is.
    QWidget *lastShown() const;

    // Commands that a window matches on their key press rather than through Qt's shortcut
    // map (keypad keys, which the map does not tell from the main keyboard's): isCommand
    // answers whether a press given to a widget is one, and a dropped press that it claims is
    // told as a command. Asked by every InputOnlyTo for as long as owner lives.
    static void addKeyCommands(QObject *owner, std::function<bool(const QWidget *, const QKeyEvent *)> isCommand);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takesInput(const QWidget *widget, int depth = 0) const;
    void tell(Dropped what, QWidget *meantFor);

    QPointer<QWidget> mWindow;
    QList<QPointer<QWidget>> mAlso;
    std::function<void(Dropped, QWidget *)> mTold;
};

} // namespace gb
