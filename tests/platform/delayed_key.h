// Types a key into a widget from inside a running job, as a user would while it works: an event
// that posts itself again on each pass of Qt's event loop (a job's pump makes one or two per step)
// and, after the given number of passes, posts the key's press and release as Qt key events.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <functional>

class DelayedKey : public QObject {
public:
    DelayedKey(QWidget* target, int passes, Qt::Key key, QString text,
        std::function<void()> typed = nullptr)
        : target(target)
        , passes(passes)
        , key(key)
        , text(std::move(text))
        , typed(std::move(typed))
    {
    }
    void start() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (--passes > 0) {
            start();
            return true;
        }
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        if (typed)
            typed();
        return true;
    }

private:
    QWidget* target;
    int passes;
    Qt::Key key;
    QString text;
    std::function<void()> typed;
};
