/*
 * Reads the Linux mount table and derives from it the drives a user can browse, their volume
 * labels and their media kinds. Most public functions read /proc/self/mountinfo again on each call
 * and pick the entry in effect at a mount point with entryAt(), which takes the last match. The
 * overloads that take a table let one reading serve both the drive list and its labels. Labels
 * come from the registry first, keyed by UUID or by "source@device", and otherwise from
 * /dev/disk/by-label or libblkid.
 */
#include "common/drives.h"

#include "common/filedir.h"
#include "common/filepaths.h"
#include "common/registry.h"
#include "common/uiseam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace gb {

// The registry section where labels given by the user are kept.
static const QString kLabelSection = QStringLiteral("Volume Labels");

// Escaped bytes in system names: the mount table writes three octal digits after a "\"
// (\040 for a blank), /dev/disk names "\x" and two hexadecimal digits.
static QString decodeEscapes(const QString &text, const QByteArray &lead, int digits, int base)
{
    // Decoding works on UTF-8 bytes, so escaped bytes that together form one multi-byte character
    // join up correctly before the final conversion.
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        const int start = i + 1 + int(lead.size());
        // With no lead and 3 octal digits, "a\040b" gives "a b": at i=1 the digits "040" give 32,
        // a blank, and i moves to 4. A backslash without valid digits after it is copied
        // unchanged.
        if (in[i] == '\\' && start + digits <= in.size() && in.mid(i + 1, lead.size()) == lead) {
            bool ok = false;
            const int v = in.mid(start, digits).toInt(&ok, base);
            if (ok) {
                out += char(v);
                i = start + digits - 1;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

static QString decodeOctal(const QString &text)
{
    return decodeEscapes(text, QByteArray(), 3, 8);
}

static QString decodeHex(const QString &text)
{
    return decodeEscapes(text, QByteArrayLiteral("x"), 2, 16);
}

static QString withoutSlash(QString path)
{
    // The size check keeps "/" itself; "/mnt//" becomes "/mnt".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

static QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

std::vector<MountEntry> readMountTable(const QString &mountInfoPath)
{
    std::vector<MountEntry> table;
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // /proc files report no size: read line by line until the end.
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        // Each line holds six fixed fields, optional tagged fields, a lone "-", then the type and
        // the source. Field 2 is "major:minor" and field 4 is the mount point.
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '));
        const int dash = fields.indexOf(QStringLiteral("-"));
        // A line with too few fixed fields, or with nothing after the type, is skipped.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        MountEntry e;
        e.device = fields[2];
        e.mountPoint = withoutSlash(decodeOctal(fields[4]));
        e.fsType = fields[dash + 1];
        e.source = decodeOctal(fields[dash + 2]);
        table.push_back(e);
    }
    return table;
}

bool holdsUserFiles(const QString &fsType)
{
    static const QSet<QString> none = {
        "proc", "sysfs", "devtmpfs", "devpts", "devfs", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "rpc_pipefs", "nsfs",
        "efivarfs", "selinuxfs", "nfsd", "cpuset", "autofs", "fuse.portal", "fuse.lxcfs"};
    // Any type not in the list, including an unknown one, counts as holding files.
    return !none.contains(fsType);
}

// Whether a file system of this type is listed as a drive: one that holds user files, but
// not one in memory, an overlay, an image or gvfs's folder of shares.
static bool isDriveFsType(const QString &fsType)
{
    static const QSet<QString> notDrives = {"tmpfs", "ramfs", "overlay", "squashfs", "fuse.gvfsd-fuse",
                                            "fuse.gvfs-fuse-daemon"};
    return holdsUserFiles(fsType) && !notDrives.contains(fsType);
}

bool isPseudoFileSystem(const QString &folder)
{
    // Cleaning and trimming the path make "/proc/" match the table's "/proc". A folder that is no
    // mount point gives false.
    const QString path = withoutSlash(QDir::cleanPath(folder));
    // The last entry for a mount point is the one in effect.
    const std::vector<MountEntry> table = readMountTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->mountPoint == path)
            return !holdsUserFiles(it->fsType);
    return false;
}

// The mount-table entry in effect at a mount point, or null.
static const MountEntry *entryAt(const std::vector<MountEntry> &table, const QString &root)
{
    const QString path = withoutSlash(QDir::cleanPath(root));
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->mountPoint == path)
            return &*it;
    return nullptr;
}

QStringList getValidDrives()
{
    return getValidDrives(readMountTable());
}

QStringList getValidDrives(const std::vector<MountEntry> &table)
{
    QStringList drives;
    for (const MountEntry &e : table) {
        // "/" is skipped here and prepended after sorting, so it is always first, even when the
        // table lacks it.
        if (e.mountPoint == QLatin1String("/"))
            continue;
        const MountEntry *effective = entryAt(table, e.mountPoint);
        // Comparing pointers drops any entry that a later mount at the same point hides.
        if (effective != &e || !isDriveFsType(e.fsType))
            continue;
        // Containers bind single files (/etc/hosts) onto real file systems: only folders count.
        const QByteArray local = QFile::encodeName(e.mountPoint);
        struct stat st;
        // Read and search rights are both needed for the user to list the folder and enter it.
        if (::stat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(local.constData(), R_OK | X_OK) != 0)
            continue;
        drives << withSlash(e.mountPoint);
    }
    drives.removeDuplicates();
    std::sort(drives.begin(), drives.end(), lessIgnoringCase);
    // Example: entries "/", "/boot" ext4, "/run" tmpfs and "/media/x" vfat give "/", "/boot/",
    // "/media/x/".
    drives.prepend(QStringLiteral("/"));
    return drives;
}

QString driveOfPath(const QString &path)
{
    // The final slash lets "/media/x" match the drive "/media/x/" while "/media/xy" does not.
    const QString clean = withSlash(QDir::cleanPath(path));
    QString best = QStringLiteral("/");
    for (const QString &drive : getValidDrives())
        if (clean.startsWith(drive) && drive.size() > best.size())
            best = drive;
    return best;
}

// A tag (LABEL, UUID) of a block device: the /dev/disk/by-* links first, readable by every
// user, then libblkid's cache.
static QString deviceTag(const QString &device, const char *tag, const QString &byFolder)
{
    // Only device nodes carry tags; a source such as tmpfs or a network share gives the empty
    // text.
    if (!device.startsWith(QLatin1String("/dev/")))
        return QString();
    const QString canonical = QFileInfo(device).canonicalFilePath();
    const QDir dir(byFolder);
    for (const QFileInfo &link : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (!canonical.isEmpty() && link.canonicalFilePath() == canonical)
            return decodeHex(link.fileName());
    QString value;
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) == 0) {
        const QByteArray dev = QFile::encodeName(device);
        // libblkid returns a malloc'ed copy, freed here; the cache is released whether or not a
        // tag was found.
        if (char *v = blkid_get_tag_value(cache, tag, dev.constData())) {
            value = QString::fromUtf8(v);
            free(v);
        }
        blkid_put_cache(cache);
    }
    return value;
}

static QString keyOf(const MountEntry &e)
{
    const QString uuid = deviceTag(e.source, "UUID", QStringLiteral("/dev/disk/by-uuid"));
    // Without a UUID the key looks like "/dev/sdb1@8:17".
    return uuid.isEmpty() ? e.source + QLatin1Char('@') + e.device : uuid;
}

QString volumeKey(const QString &driveRoot)
{
    const std::vector<MountEntry> table = readMountTable();
    const MountEntry *e = entryAt(table, driveRoot);
    return e ? keyOf(*e) : QString();
}

QString getVolumeLabel(const QString &driveRoot)
{
    return getVolumeLabel(driveRoot, readMountTable());
}

QString getVolumeLabel(const QString &driveRoot, const std::vector<MountEntry> &table)
{
    const MountEntry *e = entryAt(table, driveRoot);
    if (!e) {
        // errno is set just before sdkErrString() is read for the box.
        errno = ENOENT;
        ui().errorBox(nullptr, sdkErrString());
        return QString();
    }
    const QString kept = kvtQueryRtRegString(kLabelSection, keyOf(*e));
    // An empty kept label falls through to the label on the disk.
    if (!kept.isEmpty())
        return kept;
    return deviceTag(e->source, "LABEL", QStringLiteral("/dev/disk/by-label"));
}

bool setVolumeLabel(const QString &driveRoot, const QString &label)
{
    const QString key = volumeKey(driveRoot);
    if (key.isEmpty())
        return false;
    return kvtSetRtRegString(kLabelSection, key, label.trimmed());
}

QString classifyMedia(const MountEntry &entry, const QString &sysRoot)
{
    static const QSet<QString> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs",
                                          "davfs", "fuse.davfs", "9p", "afs", "ceph", "glusterfs"};
    // Checks run in order: network types, then optical media by type or /dev/sr source, then
    // anything that is no drive or no device node.
    if (network.contains(entry.fsType))
        return QStringLiteral("2");
    if (entry.fsType == QLatin1String("iso9660") || entry.fsType == QLatin1String("udf")
        || entry.source.startsWith(QLatin1String("/dev/sr")))
        return QStringLiteral("3");
    if (!isDriveFsType(entry.fsType) || !entry.source.startsWith(QLatin1String("/dev/")))
        return QStringLiteral("x");
    // The disk behind the device: a partition's "removable" flag sits on its parent disk.
    const QString blockDir = QFileInfo(sysRoot + QStringLiteral("/dev/block/") + entry.device).canonicalFilePath();
    if (blockDir.isEmpty())
        return QStringLiteral("1");
    // The walk climbs one parent at a time and stops at sysRoot. The first "removable" file found
    // decides. A partition has none, so its disk's flag is read. A USB disk reporting 0 still
    // gives "4" through its "/usb" path.
    for (QString dir = blockDir; dir.size() > sysRoot.size(); dir = QFileInfo(dir).path()) {
        QFile flag(dir + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1" ? QStringLiteral("4")
                   : blockDir.contains(QLatin1String("/usb")) ? QStringLiteral("4")
                                                              : QStringLiteral("1");
    }
    // With no flag found, only a path through a USB bus marks the media removable.
    return blockDir.contains(QLatin1String("/usb")) ? QStringLiteral("4") : QStringLiteral("1");
}

QString getMediaType(const QString &driveRoot)
{
    const std::vector<MountEntry> table = readMountTable();
    const MountEntry *e = entryAt(table, driveRoot);
    // A root with no mount entry is "x".
    return e ? classifyMedia(*e) : QStringLiteral("x");
}

} // namespace gb
