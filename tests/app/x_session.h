#pragma once
// A private X display with a real window manager for the tests of window stacking: Xvfb on a
// free display (Unix socket only) and openbox on it, both stopped at the end; xprop and
// xdotool to read the stacking order and to click as a user would.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

class XSession
{
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // The programs the session needs that are not installed; empty when all are.
    static QStringList missingTools();
    // Starts the display and the window manager; false with error() on failure.
    bool start();
    QString error() const { return error_; }
    // ":N", for DISPLAY.
    QString display() const { return display_; }
    // The environment of a program on this display (on the process's own display when the
    // session was not started here).
    QProcessEnvironment environment() const;

    // Runs xprop or xdotool on this display; the standard output, or nothing on failure.
    std::optional<QString> run(const QString &tool, const QStringList &args) const;
    // The window manager's list of client windows, bottom to top.
    QList<quint64> stacking() const;
    // The window a window is transient for (WM_TRANSIENT_FOR), or 0.
    quint64 transientFor(quint64 window) const;
    // A property's value as xprop prints it after "=" or ":", or nothing when not set.
    std::optional<QString> property(quint64 window, const QString &name) const;
    // Moves the pointer to a point of the screen and presses and releases the left button.
    bool click(int x, int y) const;

private:
    QProcess xvfb_, wm_;
    QString display_, error_;
};
