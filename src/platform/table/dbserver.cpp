/*
 * Manages one DBF table together with its optional FPT memo file and CDX index, which are found as
 * sibling files with the same stem. A single current-record buffer is moved in natural order or
 * through a selected index tag, optionally narrowed by top and bottom scope keys. Edits collect in
 * that buffer and in pending memos until flush writes them under a counted file lock, updating
 * only the index keys that changed. Only the outermost lock level refreshes the shared view of the
 * files, and only the last release writes the deferred counters and index changes. Every move and
 * write flushes pending edits first. Scan walks live records in large slices without touching the
 * current record.
 */
#include "platform/table/dbserver.h"

#include "platform/table/fieldcodec.h"

#include <QFile>
#include <QFileInfo>

namespace gb {

namespace {

// Swaps the extension only when the last dot comes after the last slash. For example, "data/t.dbf"
// becomes "data/t.fpt", while "dir.v/t" has no extension and becomes "dir.v/t.fpt".
QString sibling(const QString &dbfPath, const char *extension)
{
    QString stem = dbfPath;
    const int dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot > stem.lastIndexOf(QLatin1Char('/')))
        stem.truncate(dot);
    return stem + QLatin1String(extension);
}

} // namespace

// Holds the table's file lock for one operation and brings the view of the files up to
// date with what other processes wrote.
struct DbServer::Locker {
    DbServer &s;
    // Set only when lock() succeeded, so the destructor never releases a lock that was not taken.
    bool ok;
    explicit Locker(DbServer &server) : s(server), ok(server.lock()) {}
    ~Locker()
    {
        if (ok)
            s.unlock();
    }
};

DbServer::~DbServer()
{
    // Closing flushes any pending edit, so destroying the server writes it.
    close();
}

bool DbServer::fail(const QString &text)
{
    mError = text;
    return false;
}

bool DbServer::create(const QString &dbfPath, const TableStructure &structure, QString *error)
{
    if (!DbfFile::create(dbfPath, structure, error))
        return false;
    // Memo types are matched case-insensitively, and a single memo field is enough to need the FPT
    // file.
    bool memo = false;
    for (const FieldSpec &f : structure)
        memo = memo || QChar::fromLatin1(f.type).toUpper() == QLatin1Char('M');
    if (memo && !MemoFile::create(sibling(dbfPath, ".fpt"), error))
        return false;
    // Deletes any index already at that path, so that a later open does not pick up keys that
    // belong to a different table.
    QFile::remove(sibling(dbfPath, ".cdx"));
    return true;
}

bool DbServer::open(const QString &dbfPath, bool shared, bool readOnly)
{
    // Reopening releases the previous files, including any lock still held on them.
    close();
    mError.clear();
    mPath = dbfPath;
    mShared = shared;
    mReadOnly = readOnly;
    if (!mDbf.open(dbfPath, readOnly))
        return fail(mDbf.errorString());
    if (mDbf.hasMemo() && !mMemo.open(sibling(dbfPath, ".fpt"), readOnly)) {
        mDbf.close();
        return fail(mMemo.errorString());
    }
    mHasIndex = false;
    mTagFields.clear();
    const QString cdx = sibling(dbfPath, ".cdx");
    // The index is optional. It is accepted only if every tag's expression parses to real fields
    // whose widths add up to that tag's stored key length. The first tag that fails drops the
    // whole index, and the table then opens in natural order only.
    if (QFileInfo::exists(cdx) && mCdx.open(cdx, readOnly)) {
        mHasIndex = true;
        for (int t = 0; t < mCdx.tagCount() && mHasIndex; ++t) {
            int length = 0;
            mTagFields.emplace_back();
            mHasIndex = parseKey(mCdx.tag(t).expression, mTagFields.back(), length)
                        && length == mCdx.tag(t).keyLength;
        }
        if (!mHasIndex) {
            mCdx.close();
            mTagFields.clear();
        }
    }
    // Whether the index is out of date is checked later, on its first use by indexReady.
    mIndexChecked = false;
    mOpen = true;
    mOrder = 0;
    // Clears any error that parseKey left behind while rejecting the index, because open still
    // succeeds in that case.
    mError.clear();
    goTop();
    return true;
}

void DbServer::close()
{
    if (!mOpen)
        return;
    flush();
    // Forces the depth to one, so a single unlock releases the file however deeply the lock was
    // nested, and the deferred writes are still made.
    if (mLockDepth > 0) {
        mLockDepth = 1;
        unlock();
    }
    mDbf.close();
    mMemo.close();
    mCdx.close();
    mOpen = false;
    mHasIndex = false;
    mScopeTop.reset();
    mScopeBottom.reset();
    mEof = true;
    mRecNo = 0;
}

QString DbServer::orderName(int order) const
{
    // Orders are numbered from 1, and 0 means natural order. Any out-of-range number gives an
    // empty name here, 0 below, and an empty expression after that.
    return order >= 1 && order <= orderCount() ? mCdx.tag(order - 1).name : QString();
}

int DbServer::keyLength(int order) const
{
    return order >= 1 && order <= orderCount() ? mCdx.tag(order - 1).keyLength : 0;
}

QString DbServer::orderKey(int order) const
{
    return order >= 1 && order <= orderCount() ? mCdx.tag(order - 1).expression : QString();
}

bool DbServer::lock()
{
    if (!mOpen)
        return fail(QStringLiteral("The table is not open"));
    // The lock is reentrant. Only the outermost call takes the file lock and rereads the shared
    // state; a failure resets the depth to 0.
    if (mLockDepth++ > 0)
        return true;
    if (!mDbf.file().lock()) {
        mLockDepth = 0;
        return fail(mDbf.file().errorString());
    }
    readShared();
    if (mMemo.isOpen() && !mReadOnly)
        mMemo.refresh();
    return true;
}

void DbServer::unlock()
{
    // An unlock without a matching lock is ignored. The final release writes the deferred counters
    // before the file lock goes.
    if (mLockDepth == 0 || --mLockDepth > 0)
        return;
    writeDeferred();
    mDbf.file().unlock();
}

// What the held lock kept back, in the order that keeps a killed process's files
// consistent: memos and records are already written; then the counters; the index last.
bool DbServer::writeDeferred()
{
    // Reports the memo file's error when it has one, otherwise the DBF's error.
    if ((mMemo.isOpen() && !mMemo.writeCounter()) || !mDbf.writeCount())
        return fail(mMemo.errorString().isEmpty() ? mDbf.errorString() : mMemo.errorString());
    if (mHasIndex && !mCdx.writeChanges())
        return fail(mCdx.errorString());
    return true;
}

// Sees what other processes wrote; not while this server holds the lock, when its own
// counts may be ahead of the files.
void DbServer::syncShared()
{
    if (mLockDepth == 0)
        readShared();
}

void DbServer::readShared()
{
    // A table opened unshared is taken to be private, so there is nothing to reread.
    if (!mShared)
        return;
    mDbf.refresh();
    if (mHasIndex)
        mCdx.refresh();
}

bool DbServer::parseKey(const QString &expression, std::vector<KeyPart> &parts, int &length)
{
    parts.clear();
    length = 0;
    // An expression is a list of parts joined by '+', each naming a field or LOWER(field) for a
    // character field; memo fields are refused. For example, "LAST+LOWER(FIRST)" with widths 20
    // and 15 gives two parts and a length of 35.
    for (const QString &text : expression.split(QLatin1Char('+'))) {
        QString name = text.trimmed();
        const bool folded = name.startsWith(QLatin1String("LOWER("), Qt::CaseInsensitive)
                            && name.endsWith(QLatin1Char(')'));
        if (folded)
            name = name.mid(6, name.size() - 7).trimmed();
        const int i = mDbf.fieldIndex(name);
        const char type = i < 0 ? '\0' : mDbf.structure()[size_t(i)].type;
        if (i < 0 || type == 'M' || (folded && type != 'C'))
            return fail(QStringLiteral("The key \"%1\" names no usable field \"%2\"").arg(expression, text.trimmed()));
        parts.push_back({i, folded});
        length += mDbf.structure()[size_t(i)].width;
    }
    return !parts.empty();
}

QByteArray DbServer::keyOf(int tag, const QByteArray &record) const
{
    QByteArray key;
    // The key is the stored field bytes joined in part order, case-folded for LOWER parts, so its
    // length is the sum of the widths. The tag must be below the number of parsed tags.
    for (const KeyPart &part : mTagFields[size_t(tag)]) {
        const int width = mDbf.structure()[size_t(part.field)].width;
        const QByteArrayView stored(record.constData() + mDbf.fieldOffset(part.field), width);
        if (part.folded)
            key.append(fieldcodec::foldCase(stored, width));
        else
            key.append(stored);
    }
    return key;
}

namespace {

// Records are read about a megabyte at a time: one read instead of one per record.
uint32_t recordsPerRead(int recordLength)
{
    // For example, a 100-byte record gives 10485 records per read. Records longer than a megabyte
    // still give 1, and a zero length is guarded against.
    return uint32_t(std::max(1, (1 << 20) / std::max(1, recordLength)));
}

} // namespace

bool DbServer::rebuildIndex()
{
    // Builds every tag from scratch, one list of entries per tag. Each entry is a key followed by
    // a record number.
    std::vector<std::vector<QByteArray>> entries(size_t(mCdx.tagCount()));
    const uint32_t total = mDbf.recCount();
    const int length = mDbf.recordLength();
    // The table may be large: it is read a slice at a time.
    const uint32_t slice = recordsPerRead(length);
    QByteArray chunk;
    for (uint32_t first = 1; first <= total; first += slice) {
        // The last slice is shorter. For example, 25000 records at 10485 per slice are read
        // starting at 1, 10486 and 20971, with the last read taking 4030 records.
        const uint32_t n = std::min(slice, total - first + 1);
        if (!mDbf.readRecords(first, n, chunk))
            return fail(mDbf.errorString());
        for (uint32_t k = 0; k < n; ++k) {
            // Points into the chunk without copying, so it is valid only until the next read
            // refills the chunk.
            const QByteArray record = QByteArray::fromRawData(chunk.constData() + qsizetype(k) * length, length);
            // A '*' in the first byte marks a deleted record, and deleted records get no index
            // entries.
            if (record[0] == '*')
                continue;
            for (int t = 0; t < mCdx.tagCount(); ++t)
                entries[size_t(t)].push_back(CdxIndex::makeEntry(keyOf(t, record), first + k));
        }
    }
    // The record count passed here is the count that isStale and finishChange are later given.
    if (!mCdx.rebuild(std::move(entries), total))
        return fail(mCdx.errorString());
    return true;
}

bool DbServer::ensureIndex()
{
    if (!mHasIndex || !mCdx.isStale(mDbf.recCount()))
        return true;
    // A read-only table cannot rebuild, so the index is dropped and moves fall back to natural
    // order, but this call still reports failure.
    if (mReadOnly) {
        mHasIndex = false;
        mOrder = 0;
        return fail(QStringLiteral("The index of %1 is out of date and the table is read-only").arg(mPath));
    }
    return rebuildIndex();
}

bool DbServer::indexReady()
{
    if (!mHasIndex)
        return false;
    // The check runs once per open, then again whenever the index reports itself broken. It
    // happens under the lock, so the record count and the index are read together.
    if (!mIndexChecked || mCdx.isBroken()) {
        Locker l(*this);
        if (!l.ok || !ensureIndex())
            return false;
        mIndexChecked = true;
    }
    return mHasIndex;
}

bool DbServer::createIndex(const QString &indexPath, const QString &keyExpression, bool unique, const QString &tag)
{
    if (!mOpen || mReadOnly)
        return fail(QStringLiteral("The table is not open for writing"));
    if (!flush())
        return false;
    Locker l(*this);
    if (!l.ok)
        return false;
    std::vector<KeyPart> fields;
    int length = 0;
    // The key is parsed before the current index is closed, so a bad key leaves that index in use.
    if (!parseKey(keyExpression, fields, length))
        return false;
    mCdx.close();
    mHasIndex = false;
    mTagFields.clear();
    mOrder = 0;
    if (!mCdx.create(indexPath))
        return fail(mCdx.errorString());
    // Without a tag, the file's base name is used and cut to ten characters; for example,
    // "orders/custidx.cdx" gives "custidx".
    const QString name = (tag.trimmed().isEmpty() ? QFileInfo(indexPath).completeBaseName() : tag.trimmed()).left(10);
    if (!mCdx.addTag(name, keyExpression.trimmed(), length, unique))
        return fail(mCdx.errorString());
    mTagFields.push_back(fields);
    mHasIndex = true;
    mIndexChecked = true;
    if (!rebuildIndex())
        return false;
    mOrder = 1;
    // The Locker itself holds one level, so a depth above 1 means an outer lock will write the
    // deferred changes when it is released.
    return mLockDepth > 1 || writeDeferred();
}

bool DbServer::createOrder(const QString &tag, const QString &indexPath, const QString &keyExpression, bool unique)
{
    // With no index open, this creates a new one. The tag name then comes from the index file's
    // name, and the call succeeds only if that file ends up with exactly one tag.
    if (!mHasIndex)
        return createIndex(indexPath, keyExpression, unique) && (mCdx.tagCount() == 1);
    if (mReadOnly || !flush())
        return fail(QStringLiteral("The table is not open for writing"));
    Locker l(*this);
    if (!l.ok || !ensureIndex())
        return false;
    std::vector<KeyPart> fields;
    int length = 0;
    if (!parseKey(keyExpression, fields, length))
        return false;
    if (mCdx.findTag(tag) >= 0)
        return fail(QStringLiteral("The order %1 exists already").arg(tag));
    if (!mCdx.addTag(tag.trimmed().left(10), keyExpression.trimmed(), length, unique))
        return fail(mCdx.errorString());
    mTagFields.push_back(fields);
    // Rebuilds every tag, not only the new one, and then writes unless an outer lock still holds
    // the changes.
    return rebuildIndex() && (mLockDepth > 1 || writeDeferred());
}

bool DbServer::setOrder(int order)
{
    if (order < 0 || order > orderCount())
        return fail(QStringLiteral("The table has no order %1").arg(order));
    if (!flush())
        return false;
    mOrder = order;
    return true;
}

void DbServer::orderScope(ScopeEnd end, const std::optional<QByteArray> &key)
{
    (end == ScopeTop ? mScopeTop : mScopeBottom) = key;
}

void DbServer::setEof()
{
    mEof = true;
    // The eof position is one past the last record, with a blank buffer, matching the number that
    // append would use.
    mRecNo = mDbf.recCount() + 1;
    mRecord = mDbf.blankRecord();
    mOriginal = mRecord;
    mPendingMemos.clear();
}

bool DbServer::load(uint32_t recNo)
{
    // A record that cannot be read leaves the server at eof.
    if (!mDbf.readRecord(recNo, mRecord)) {
        setEof();
        return false;
    }
    mOriginal = mRecord;
    mPendingMemos.clear();
    mRecNo = recNo;
    mEof = false;
    return true;
}

// Moves through record numbers in the given direction to the first live record.
bool DbServer::naturalFrom(uint32_t recNo, int step)
{
    // A step of -1 wraps when cast to unsigned, so adding it decrements. Going below 1 reaches 0
    // and ends the loop, as in 1 + 0xFFFFFFFF = 0.
    for (; recNo >= 1 && recNo <= mDbf.recCount(); recNo += uint32_t(step)) {
        if (!load(recNo))
            return false;
        if (!deleted())
            return true;
    }
    setEof();
    return false;
}

// From an index position, the first entry (going forward) that is inside the bottom scope
// and whose record is live and still carries that key.
bool DbServer::validForward(CdxIndex::Cursor c)
{
    const int tag = mOrder - 1;
    for (;;) {
        const QByteArray entry = mCdx.entryAt(c);
        // The last 4 bytes of an entry are the record number. Comparing only min(scope size, key
        // length) bytes makes a shorter scope act as a prefix, so a bottom scope "AB" still admits
        // a key "ABX...".
        if (mScopeBottom && std::memcmp(entry.constData(), mScopeBottom->constData(),
                                        size_t(std::min<qsizetype>(mScopeBottom->size(), entry.size() - 4))) > 0)
            break;
        // Skips entries whose record is deleted or whose current key no longer matches the entry,
        // as when the index and the record are out of step.
        if (load(CdxIndex::recNoOf(entry)) && !deleted() && entry.startsWith(keyOf(tag, mRecord)))
            return true;
        if (!mCdx.next(c))
            break;
    }
    setEof();
    return false;
}

bool DbServer::validBackward(CdxIndex::Cursor c)
{
    const int tag = mOrder - 1;
    for (;;) {
        const QByteArray entry = mCdx.entryAt(c);
        // Unlike validForward, this does not set eof when it runs out; callers decide where to
        // leave the record.
        if (mScopeTop && std::memcmp(entry.constData(), mScopeTop->constData(),
                                     size_t(std::min<qsizetype>(mScopeTop->size(), entry.size() - 4))) < 0)
            return false;
        if (load(CdxIndex::recNoOf(entry)) && !deleted() && entry.startsWith(keyOf(tag, mRecord)))
            return true;
        if (!mCdx.prev(c))
            return false;
    }
}

bool DbServer::goTop()
{
    mBof = false;
    if (!mOpen || !flush())
        return false;
    syncShared();
    if (mOrder == 0 || !indexReady())
        return naturalFrom(1, 1);
    CdxIndex::Cursor c;
    // The lowest entry at or above the top scope, or simply the first entry when there is no top
    // scope.
    if (!mCdx.lowerBound(mOrder - 1, mScopeTop.value_or(QByteArray()), c)) {
        setEof();
        return false;
    }
    return validForward(c);
}

bool DbServer::goBottom()
{
    mBof = false;
    if (!mOpen || !flush())
        return false;
    syncShared();
    if (mOrder == 0 || !indexReady())
        return naturalFrom(mDbf.recCount(), -1);
    CdxIndex::Cursor c;
    // The highest entry at or below the bottom scope, or the last entry of the tag when there is
    // no bottom scope.
    const bool found = mScopeBottom ? mCdx.lastAtMost(mOrder - 1, *mScopeBottom, c)
                                    : mCdx.lastAtMost(mOrder - 1, QByteArray(), c) ;
    if (!found || !validBackward(c)) {
        setEof();
        return false;
    }
    return true;
}

bool DbServer::seek(const QByteArray &key, bool softSeek)
{
    mBof = false;
    if (!mOpen || !flush())
        return false;
    syncShared();
    if (mOrder == 0 || !indexReady()) {
        setEof();
        return fail(QStringLiteral("No order is selected"));
    }
    // The key is cut to the tag's key length, and a shorter key matches as a prefix; for example,
    // "SMI" finds "SMITH".
    const QByteArray wanted = key.left(keyLength(mOrder));
    CdxIndex::Cursor c;
    if (!mCdx.lowerBound(mOrder - 1, wanted, c) || !validForward(c))
        return false;
    // A miss still leaves the record on the next greater key. A soft seek stays there and returns
    // false, while an exact seek moves to eof.
    if (keyOf(mOrder - 1, mRecord).startsWith(wanted))
        return true;
    if (!softSeek)
        setEof();
    return false;
}

bool DbServer::goTo(uint32_t recNo)
{
    mBof = false;
    if (!mOpen || !flush())
        return false;
    syncShared();
    if (recNo < 1 || recNo > mDbf.recCount()) {
        setEof();
        return false;
    }
    // Unlike the other moves, this positions on deleted records too.
    return load(recNo);
}

bool DbServer::skip(int count)
{
    if (!mOpen || !flush())
        return false;
    mBof = false;
    if (count == 0)
        return load(mRecNo);
    const bool indexed = mOrder > 0 && indexReady();
    for (; count > 0; --count) {
        if (mEof)
            return false;
        if (!indexed) {
            naturalFrom(mRecNo + 1, 1);
            continue;
        }
        // Looks for the current record's own entry again. If the entry is still there, the move
        // steps past it. If it is gone, the lower bound is already on the next entry.
        const QByteArray current = CdxIndex::makeEntry(keyOf(mOrder - 1, mRecord), mRecNo);
        CdxIndex::Cursor c;
        if (!mCdx.lowerBound(mOrder - 1, current, c)) {
            setEof();
            return false;
        }
        if (mCdx.entryAt(c) == current && !mCdx.next(c)) {
            setEof();
            return false;
        }
        // A failure leaves the server at eof, which ends the loop on the next pass.
        validForward(c);
    }
    for (; count < 0; ++count) {
        if (mEof) {
            // From eof, the first backward step lands on the last record.
            goBottom();
            continue;
        }
        const uint32_t here = mRecNo;
        bool moved;
        if (!indexed) {
            moved = naturalFrom(here - 1, -1);
        } else {
            const QByteArray current = CdxIndex::makeEntry(keyOf(mOrder - 1, mRecord), mRecNo);
            CdxIndex::Cursor c;
            // Steps to the entry before the current one. When nothing sorts at or above the
            // current entry, the last entry of the tag is taken instead.
            moved = (mCdx.lowerBound(mOrder - 1, current, c) ? mCdx.prev(c)
                                                              : mCdx.lastAtMost(mOrder - 1, QByteArray(), c))
                    && validBackward(c);
        }
        if (!moved) {
            // Before the first record: stay on it, with bof() set.
            load(here);
            mBof = true;
            return false;
        }
    }
    return !mEof;
}

Value DbServer::fieldGet(const QString &name) const
{
    const int i = mDbf.fieldIndex(name);
    if (i < 0 || mRecord.isEmpty()) {
        mError = QStringLiteral("The table has no field %1").arg(name);
        return Value();
    }
    // A memo assigned but not yet flushed reads back as the value that was assigned.
    const auto pending = mPendingMemos.find(i);
    if (pending != mPendingMemos.end())
        return pending->second;
    return decodeField(i, QByteArrayView(mRecord).sliced(mDbf.fieldOffset(i), mDbf.structure()[size_t(i)].width));
}

Value DbServer::decodeField(int index, QByteArrayView raw) const
{
    const FieldSpec &f = mDbf.structure()[size_t(index)];
    const QByteArray bytes = QByteArray::fromRawData(raw.data(), raw.size());
    if (f.type != 'M')
        return fieldcodec::decode(f, bytes);
    const uint32_t block = fieldcodec::memoBlock(bytes);
    // The memo field stores a block number. Block 0, or no open memo file, reads as an empty
    // string.
    return block && mMemo.isOpen() ? const_cast<MemoFile &>(mMemo).read(block) : Value(QString());
}

DbServer::Scan::Scan(DbServer &server) : mServer(server)
{
    if (!server.mOpen || !server.flush()) {
        mFailed = true;
        return;
    }
    server.syncShared();
    // The record count is fixed here, so records appended after the scan starts are not visited.
    mTotal = server.mDbf.recCount();
}

bool DbServer::Scan::next()
{
    const int length = mServer.mDbf.recordLength();
    for (;;) {
        if (mFailed || mRecNo >= mTotal) {
            mRecord = nullptr;
            return false;
        }
        ++mRecNo;
        // A new slice is read once the record number passes the end of the current one. A failed
        // read marks the scan failed, and the next pass then returns false.
        if (mRecNo >= mChunkFirst + mChunkCount) {
            const uint32_t slice = recordsPerRead(length);
            mChunkFirst = mRecNo;
            mChunkCount = std::min(slice, mTotal - mRecNo + 1);
            if (!mServer.mDbf.readRecords(mChunkFirst, mChunkCount, mChunk)) {
                mServer.fail(mServer.mDbf.errorString());
                mFailed = true;
                continue;
            }
        }
        // Points into the slice and stays valid until the next refill.
        mRecord = mChunk.constData() + qsizetype(mRecNo - mChunkFirst) * length;
        if (mRecord[0] != '*')
            return true;
    }
}

Value DbServer::Scan::fieldGet(int index) const
{
    const FieldSpec &f = mServer.mDbf.structure()[size_t(index)];
    // Non-memo fields, and memo fields with no open memo file, are decoded the same way as for the
    // current record.
    if (f.type != 'M' || !mServer.mMemo.isOpen())
        return mServer.decodeField(index, raw(index));
    const QByteArrayView stored = raw(index);
    return mServer.mMemo.read(fieldcodec::memoBlock(QByteArray::fromRawData(stored.data(), stored.size())), mAhead);
}

QByteArrayView DbServer::Scan::text(int index) const
{
    const FieldSpec &f = mServer.mDbf.structure()[size_t(index)];
    if (f.type == 'M' && mServer.mMemo.isOpen()) {
        const QByteArrayView stored = raw(index);
        return mServer.mMemo.readText(fieldcodec::memoBlock(QByteArray::fromRawData(stored.data(), stored.size())),
                                      mAhead);
    }
    // The view points into mText, so it is valid only until the next call to text.
    mText = mServer.decodeField(index, raw(index)).toString().toUtf8();
    return mText;
}

QByteArray DbServer::fitToWidth(const QString &text, int width)
{
    return fieldcodec::fitToWidth(text, width);
}

QByteArray DbServer::foldToWidth(const QString &text, int width)
{
    // Fits the text and then folds its case, as keyOf does for LOWER parts, so a seek key built
    // this way matches tags that use LOWER().
    return fieldcodec::foldCase(fieldcodec::fitToWidth(text, width), width);
}

bool DbServer::fieldPut(const QString &name, const Value &value)
{
    if (!mOpen || mReadOnly)
        return fail(QStringLiteral("The table is not open for writing"));
    // A freshly appended record can be edited before it has been written.
    if (mEof && !mAppended)
        return fail(QStringLiteral("There is no current record"));
    const int i = mDbf.fieldIndex(name);
    if (i < 0)
        return fail(QStringLiteral("The table has no field %1").arg(name));
    const FieldSpec &f = mDbf.structure()[size_t(i)];
    // Memos wait for the record's write, which puts them all in the memo file at once.
    if (f.type == 'M')
        mPendingMemos[i] = value;
    else
        mRecord.replace(mDbf.fieldOffset(i), f.width, fieldcodec::encode(f, value));
    mModified = true;
    return true;
}

bool DbServer::append()
{
    if (!mOpen || mReadOnly)
        return fail(QStringLiteral("The table is not open for writing"));
    // Writes the previous edit first, because the buffer is about to be replaced.
    if (!flush())
        return false;
    mRecord = mDbf.blankRecord();
    mOriginal = mRecord;
    mPendingMemos.clear();
    mAppended = true;
    mModified = true;
    mEof = false;
    mBof = false;
    // This number is provisional; flush assigns the real one when it writes the record.
    mRecNo = mDbf.recCount() + 1;
    return true;
}

bool DbServer::flush()
{
    if (!mModified && !mAppended)
        return true;
    Locker l(*this);
    if (!l.ok)
        return false;
    if (mHasIndex && !ensureIndex())
        return false;
    // The memos are written first, to learn their block numbers. The block numbers come back in
    // the map's order, so walking the same map again pairs each field with its block.
    if (!mPendingMemos.empty()) {
        std::vector<const Value *> values;
        for (const auto &[field, value] : mPendingMemos)
            values.push_back(&value);
        std::vector<uint32_t> blocks;
        if (!mMemo.isOpen() || !mMemo.write(values, blocks))
            return fail(mMemo.isOpen() ? mMemo.errorString() : QStringLiteral("The memo file is not open"));
        size_t k = 0;
        for (const auto &entry : mPendingMemos) {
            const int width = mDbf.structure()[size_t(entry.first)].width;
            mRecord.replace(mDbf.fieldOffset(entry.first), width, fieldcodec::memoPointer(blocks[k++], width));
        }
        mPendingMemos.clear();
    }
    const int tags = mHasIndex ? mCdx.tagCount() : 0;
    bool ok = true;
    if (mAppended) {
        // Another process may have appended since: the new record goes after its records.
        mRecNo = mDbf.recCount() + 1;
        ok = mDbf.writeRecord(mRecNo, mRecord) || fail(mDbf.errorString());
        for (int t = 0; ok && t < tags; ++t)
            ok = mCdx.insert(t, CdxIndex::makeEntry(keyOf(t, mRecord), mRecNo));
        if (ok && tags)
            ok = mCdx.finishChange(mDbf.recCount());
    } else {
        // A deleted record has no keys in the index, whatever its fields say.
        std::vector<int> changed;
        for (int t = 0; t < tags && mRecord[0] != '*'; ++t) {
            if (keyOf(t, mRecord) != keyOf(t, mOriginal))
                changed.push_back(t);
        }
        if (!changed.empty())
            ok = mCdx.beginChange();
        // For an update, only tags whose key changed have their old entry removed and the new one
        // inserted, bracketed by beginChange and finishChange.
        ok = ok && (mDbf.writeRecord(mRecNo, mRecord) || fail(mDbf.errorString()));
        for (int t : changed) {
            ok = ok && mCdx.remove(t, CdxIndex::makeEntry(keyOf(t, mOriginal), mRecNo))
                 && mCdx.insert(t, CdxIndex::makeEntry(keyOf(t, mRecord), mRecNo));
        }
        if (ok && !changed.empty())
            ok = mCdx.finishChange(mDbf.recCount());
    }
    if (!ok && mError.isEmpty())
        mError = mCdx.errorString();
    mAppended = false;
    mModified = false;
    mOriginal = mRecord;
    // At depth 1 only this flush's own Locker holds the lock. The Locker's release would also
    // write the deferred changes but discard the result, so they are written here to report any
    // failure.
    if (mLockDepth == 1)
        ok = writeDeferred() && ok;
    return ok;
}

bool DbServer::commit()
{
    return mOpen && flush();
}

bool DbServer::deleteRecord()
{
    if (!mOpen || mReadOnly || (mEof && !mAppended))
        return fail(QStringLiteral("There is no current record to delete"));
    // Flushing first makes the original buffer match the file, so the keys removed below are the
    // keys the index actually holds.
    if (!flush())
        return false;
    Locker l(*this);
    if (!l.ok || (mHasIndex && !ensureIndex()))
        return false;
    const int tags = mHasIndex ? mCdx.tagCount() : 0;
    // The record keeps its number and is only marked deleted. Its entries are removed from every
    // tag.
    mRecord[0] = '*';
    bool ok = !tags || mCdx.beginChange();
    ok = ok && (mDbf.writeRecord(mRecNo, mRecord) || fail(mDbf.errorString()));
    for (int t = 0; ok && t < tags; ++t)
        ok = mCdx.remove(t, CdxIndex::makeEntry(keyOf(t, mOriginal), mRecNo));
    if (ok && tags)
        ok = mCdx.finishChange(mDbf.recCount());
    // Afterwards the buffer and the original agree, so a later flush finds no key change, and a
    // deleted record is skipped in any case.
    mOriginal = mRecord;
    if (!ok)
        return fail(mCdx.errorString());
    return mLockDepth > 1 || writeDeferred();
}

} // namespace gb
