#pragma once

// A source file changed between the count of its item and its decode, as another program
// could change it: touched, rewritten with the same bytes, or replaced (renamed over).

#include "platform/imagelib/files/sourcefile.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gbtest {

// While it lives, change(target) runs at target's first opening: a run counts an item
// (opening its file to read its header) before it hands it out, so that opening is the
// count's. changed() tells whether it happened.
class ChangedAtCount
{
public:
    using Change = std::function<void(const char *path)>;

    ChangedAtCount(const QString &target, Change change)
    {
        state().target = QFile::encodeName(target).toStdString();
        state().change = std::move(change);
        state().changed = false;
        gb::setSourceFileOpenedHook(opened);
    }
    ~ChangedAtCount() { gb::setSourceFileOpenedHook(nullptr); }
    ChangedAtCount(const ChangedAtCount &) = delete;
    ChangedAtCount &operator=(const ChangedAtCount &) = delete;

    static bool changed() { return state().changed; }

    // Its modification time moved on a second, nothing else (as `touch` or a backup does).
    static void touch(const char *path)
    {
        struct stat st;
        ASSERT_EQ(::stat(path, &st), 0);
        st.st_mtim.tv_sec += 1;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
    }
    // Its bytes written again over it, the same ones (as `cp` of a copy does): the same
    // inode and size, a later modification time.
    static void rewriteSame(const char *path)
    {
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(file.resize(0));
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        touch(path);
    }
    // Another file renamed over it.
    static Change renameOver(const QString &replacement)
    {
        return [from = QFile::encodeName(replacement).toStdString()](const char *path) {
            ASSERT_EQ(std::rename(from.c_str(), path), 0);
        };
    }

private:
    struct State
    {
        std::string target;
        Change change;
        std::atomic<bool> changed{false};
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static void opened(const char *path)
    {
        if (state().target == path && !state().changed.exchange(true))
            state().change(path);
    }
};

} // namespace gbtest
