#pragma once
// What both programs' main windows do around their handlers: the window's own events go to the
// Form* handlers, each run guarded so that no exception crosses the event loop; a close asks
// FormCloseQuery and then says FormClosed; an activation counts only when the user comes from
// another window of the program.
#include "platform/widgets/error_box.h"

#include <QMainWindow>
#include <functional>

class WindowShell : public QMainWindow {
    Q_OBJECT
public:
    // DesignOnly (for tests of the design state) skips FormCreate and FormDestroy.
    enum class Creation { Full, DesignOnly };

    virtual void FormCreate() = 0;
    virtual void FormDestroy() = 0;
    virtual void FormCloseQuery(bool &CanClose) = 0; // a throw keeps the window open
    virtual void FormActivate() = 0;
    virtual void WindowMinimized() {}

signals:
    // The window has closed (its close query let it): the program ends.
    void FormClosed();

protected:
    explicit WindowShell(QWidget *parent) : QMainWindow(parent) {}
    // The last step of the window's constructor, once its controls are built and wired: the
    // window becomes `current` (the program's Form1) until RunFormDestroy, and FormCreate runs
    // unless DesignOnly.
    template <class Window>
    void RunFormCreate(Creation creation, Window *&current)
    {
        current = static_cast<Window *>(this);
        m_release = [this, &current] {
            if (current == this)
                current = nullptr;
        };
        RunFormCreate(creation);
    }
    // The window's destructor, while the controls still exist: FormDestroy when FormCreate ran.
    void RunFormDestroy();

    // A slot or hook that runs the handler guarded: one without parameters whatever the signal's
    // arguments, else with the hook's own.
    template <class Window, class... Args>
    auto Handler(void (Window::*handler)(Args...))
    {
        if constexpr (sizeof...(Args) == 0) {
            return [this, handler](auto &&...) { Guarded([&] { (static_cast<Window *>(this)->*handler)(); }); };
        } else {
            return [this, handler](Args... args) {
                Guarded([&] { (static_cast<Window *>(this)->*handler)(std::forward<Args>(args)...); });
            };
        }
    }
    template <class Fn>
    void Guarded(Fn &&fn)
    {
        GuardedCall(std::forward<Fn>(fn), this);
    }

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void RunFormCreate(Creation creation);
    bool m_activationFromOwnWindow = true; // the next activation comes from a window of ours
    bool m_created = false;                // FormCreate ran
    std::function<void()> m_release;       // clears the program's pointer to the window
};
