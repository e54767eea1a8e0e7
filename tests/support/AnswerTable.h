#pragma once
// What a test device answers, as a table of rules: a request of exactly
// these bytes (of a kind: a remote type, a frame) gets this answer, so many
// times or always; any other request gets the fallback answer. An answer is
// a list of parts, each sent some milliseconds after the request arrived:
// an acknowledgement, a read reply, a reply delayed or split into parts, or
// nothing. The carrier (a DTU's link connection, a serial line) is the
// device's own: it hands each request in and sends each part out.
//
// Time: with a TestWaitClock (scheduleOn) the delays are virtual and follow
// the dialogs' waits exactly; without one they are real milliseconds.
#include "support/TestWaitClock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace quoritest {

class AnswerTable {
public:
    // One part of an answer: its bytes, sent `afterMs` after the request
    // arrived (parts are timed from the request, not from each other).
    struct Part {
        int afterMs = 0;
        QByteArray bytes;
    };
    using Answer = QList<Part>;

    static Answer Reply(const QByteArray& bytes) { return {{0, bytes}}; }
    static Answer Hex(const char* hex) { return Reply(QByteArray::fromHex(hex)); }
    static Answer Late(int ms, const QByteArray& bytes) { return {{ms, bytes}}; }
    static Answer Silence() { return {}; }

    // The kind a rule is for when none is given: the device's usual one.
    static constexpr int UsualKind = -1;

    // The answer to a request of exactly these bytes (of the kind), `times`
    // times (-1: always). Rules are tried in the order given.
    void on(const QByteArray& request, Answer answer, int times = -1, int kind = UsualKind)
    {
        rules_.append({resolved(kind), request, std::move(answer), times});
    }
    void onHex(const char* request, Answer answer, int times = -1) { on(QByteArray::fromHex(request), answer, times); }
    // The answer to any request no rule above matched.
    void otherwise(Answer answer, int kind = UsualKind) { rules_.append({resolved(kind), std::nullopt, std::move(answer), -1}); }
    void clearRules() { rules_.clear(); }
    // Asked first for every request: an answer given here ends the search
    // (a device that speaks a whole protocol, as FirmwareDevice).
    std::function<std::optional<Answer>(int kind, const QByteArray& request)> responder;

protected:
    explicit AnswerTable(int usualKind) : usualKind_(usualKind) {}
    virtual ~AnswerTable() = default;
    AnswerTable(const AnswerTable&) = delete;
    AnswerTable& operator=(const AnswerTable&) = delete;

    // Sends one part of an answer now.
    virtual void deliver(const QByteArray& bytes, int kind) = 0;

    // Delays from now on run on `clock` (null: real time).
    void scheduleOn(TestWaitClock* clock) { clock_ = clock; }
    TestWaitClock* scheduleClock() const { return clock_; }

    // A request came: its answer by the first rule that matches is sent or
    // scheduled.
    void answer(int kind, const QByteArray& request)
    {
        if (responder)
            if (const std::optional<Answer> given = responder(kind, request)) {
                for (const Part& part : *given)
                    schedule(part, kind);
                return;
            }
        for (Rule& rule : rules_) {
            if (rule.kind != kind || (rule.request && *rule.request != request) || rule.times == 0)
                continue;
            if (rule.times > 0)
                --rule.times;
            for (const Part& part : rule.answer)
                schedule(part, kind);
            return;
        }
    }

    // The virtual time is now `now`: the parts due go out.
    void deliverDue(qint64 now)
    {
        for (qsizetype i = 0; i < due_.size();) {
            if (due_[i].at <= now) {
                const Scheduled s = due_.takeAt(i);
                deliver(s.bytes, s.kind);
            } else {
                ++i;
            }
        }
    }

private:
    struct Rule {
        int kind;
        std::optional<QByteArray> request;
        Answer answer;
        int times;
    };
    struct Scheduled {
        qint64 at;
        int kind;
        QByteArray bytes;
    };

    int resolved(int kind) const { return kind == UsualKind ? usualKind_ : kind; }

    void schedule(const Part& part, int kind)
    {
        if (part.afterMs <= 0) {
            deliver(part.bytes, kind);
            return;
        }
        if (clock_) {
            due_.append({clock_->now() + part.afterMs, kind, part.bytes});
            return;
        }
        const QByteArray bytes = part.bytes;
        QTimer::singleShot(part.afterMs, &context_, [this, bytes, kind] { deliver(bytes, kind); });
    }

    int usualKind_;
    QList<Rule> rules_;
    QList<Scheduled> due_;
    TestWaitClock* clock_ = nullptr;
    QObject context_; // real-time parts die with the device
};

} // namespace quoritest
