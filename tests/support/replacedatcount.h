#pragma once

// A source file replaced (renamed over) between the count of its item and its decode, as
// another program could do it.

#include "platform/imagelib/memory/sourcefile.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace gbtest {

// While it lives, replacement is renamed over target at target's first opening: a run counts
// an item (opening its file to read its header) before it hands it out, so that opening is
// the count's. replaced() tells whether it happened.
class ReplacedAtCount
{
public:
    ReplacedAtCount(const QString &target, const QString &replacement)
    {
        state().target = QFile::encodeName(target).toStdString();
        state().replacement = QFile::encodeName(replacement).toStdString();
        state().replaced = false;
        gb::setSourceFileOpenedHook(opened);
    }
    ~ReplacedAtCount() { gb::setSourceFileOpenedHook(nullptr); }
    ReplacedAtCount(const ReplacedAtCount &) = delete;
    ReplacedAtCount &operator=(const ReplacedAtCount &) = delete;

    static bool replaced() { return state().replaced; }

private:
    struct State
    {
        std::string target, replacement;
        std::atomic<bool> replaced{false};
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static void opened(const char *path)
    {
        if (state().target == path && !state().replaced.exchange(true)) {
            EXPECT_EQ(std::rename(state().replacement.c_str(), path), 0);
        }
    }
};

} // namespace gbtest
