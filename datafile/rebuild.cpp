// Key rebuild: collect, sort (with spilled runs), write the packed tree.
//
// The tree is written as a stream: leaf entries arrive in key order, each level
// keeps the one node it is filling, and a completed node is written at once and
// hands (its number, its greatest value) to the level above. The shape is known
// before the first entry arrives (n entries, m per node), so every node's number,
// links and parent follow from its level and its place in the level.
#include "datafile/rebuild.h"
#include "datafile/engine_state.h"
#include "datafile/set_sharing.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <queue>
#include <span>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/key_value.h"
#include "datafile/memo_check.h"
#include "datafile/record_keys.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {

// Bytes of data file read per call during the collect pass.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bytes buffered per run while merging.
constexpr std::size_t kRunBuffer = 16 * 1024;

[[noreturn]] void BuildDosError(int err) {
    if (err == kShortWrite) RaiseShortWrite(kNoHandle, caption::kBuild);
    RaiseDosError(err, kNoHandle, caption::kBuild);
}

void WriteFully(dos::Handle h, std::uint32_t offset, const void* data, std::size_t size) {
    int err = TryWriteAt(h, offset, data, size);
    if (err != 0) BuildDosError(err);
}

// The key file and scratch file of one rebuild; whatever is still open or
// present when the rebuild leaves is closed and the scratch file deleted.
struct BuildFiles {
    dos::Handle key = kNoHandle;
    dos::Handle scratch = kNoHandle;
    std::string scratch_path;
    ~BuildFiles() { Release(); }
    void Release() {
        if (key != kNoHandle) dos::Close(key);
        key = kNoHandle;
        if (scratch != kNoHandle) {
            dos::Close(scratch);
            dos::Delete(scratch_path);
        }
        scratch = kNoHandle;
    }
};

struct SortRun {
    std::uint32_t offset = 0;  // next entry's byte offset in the scratch file
    std::uint32_t left = 0;    // entries not yet taken
};

// Orders work entries (record number, value) by value, then record number.
struct EntryLess {
    int key_length;
    bool operator()(const std::uint8_t* a, const std::uint8_t* b) const {
        return CompareKeyEntries(a + 4, LoadU32(a), b + 4, LoadU32(b), key_length) < 0;
    }
};

// Writes the packed tree as its leaf entries arrive in order.
class TreeWriter {
  public:
    TreeWriter(dos::Handle h, int m, int entry_size, std::uint32_t n)
        : handle_(h), m_(m), es_(entry_size), n_(n) {
        std::uint32_t size = n == 0 ? 1 : (n + m - 1) / static_cast<std::uint32_t>(m);
        sizes_.push_back(size);
        while (size > 1) {
            size = (size + m - 1) / static_cast<std::uint32_t>(m);
            sizes_.push_back(size);
        }
        const std::size_t levels = sizes_.size();
        starts_.assign(levels, 0);
        starts_[levels - 1] = 1;
        for (std::size_t i = levels - 1; i > 0; --i) starts_[i - 1] = starts_[i] + sizes_[i];
        nodes_.assign(levels, KeyNodeBuffer{});
        index_.assign(levels, 0);
        count_.assign(levels, 0);
        queued_.assign(levels, {});
        queued_first_.assign(levels, 0);
    }

    std::uint32_t TotalNodes() const { return starts_[0] + sizes_[0] - 1; }
    std::uint16_t Levels() const { return static_cast<std::uint16_t>(sizes_.size()); }

    void Add(const std::uint8_t* entry) { AddAt(0, entry); }

    void Finish() {
        if (n_ == 0) {
            Flush(0);
        } else {
            for (std::size_t i = 0; i < sizes_.size(); ++i)
                if (count_[i] > 0) Flush(i);
        }
        for (std::size_t i = 0; i < sizes_.size(); ++i) WriteQueued(i);
    }

  private:
    void AddAt(std::size_t level, const std::uint8_t* entry) {
        if (count_[level] == m_) Flush(level);
        std::memcpy(NodeEntry(nodes_[level].data(), count_[level], es_), entry,
                    static_cast<std::size_t>(es_));
        ++count_[level];
    }

    void Flush(std::size_t level) {
        if (index_[level] >= sizes_[level]) Raise(kInternalRebuildCount, caption::kBuild);
        std::uint8_t* node = nodes_[level].data();
        const std::uint32_t number = starts_[level] + index_[level];
        SetNodeEntryCount(node, count_[level]);
        SetNodeLeft(node, index_[level] > 0 ? number - 1 : 0);
        SetNodeRight(node, index_[level] + 1 < sizes_[level] ? number + 1 : 0);
        const bool top = level + 1 == sizes_.size();
        SetNodeParent(
            node, top ? 0 : starts_[level + 1] + index_[level] / static_cast<std::uint32_t>(m_));
        Queue(level, number, node);
        if (!top) {
            std::uint8_t up[4 + 255];
            StoreU32(up, number);
            std::memcpy(up + 4, NodeEntry(node, count_[level] - 1, es_) + 4,
                        static_cast<std::size_t>(es_ - 4));
            AddAt(level + 1, up);
        }
        ++index_[level];
        count_[level] = 0;
        nodes_[level].fill(0);
    }

    // The nodes of a level are numbered in the order they are completed, so they
    // are written in runs of consecutive nodes, one write per run instead of one
    // per node. The file ends up the same; only the number of calls changes.
    void Queue(std::size_t level, std::uint32_t number, const std::uint8_t* node) {
        std::vector<std::uint8_t>& run = queued_[level];
        if (!run.empty() && (queued_first_[level] + run.size() / kKeyNodeSize != number ||
                             run.size() >= kQueuedBytes))
            WriteQueued(level);
        if (run.empty()) queued_first_[level] = number;
        run.insert(run.end(), node, node + kKeyNodeSize);
    }

    void WriteQueued(std::size_t level) {
        std::vector<std::uint8_t>& run = queued_[level];
        if (run.empty()) return;
        WriteFully(handle_, NodeOffset(queued_first_[level]), run.data(), run.size());
        run.clear();
    }

    static constexpr std::size_t kQueuedBytes = 64 * 1024;

    dos::Handle handle_;
    int m_;
    int es_;
    std::uint32_t n_;
    std::vector<std::vector<std::uint8_t>> queued_;
    std::vector<std::uint32_t> queued_first_;
    std::vector<std::uint32_t> sizes_;   // nodes per level, leaves first
    std::vector<std::uint32_t> starts_;  // first node number per level
    std::vector<KeyNodeBuffer> nodes_;
    std::vector<std::uint32_t> index_;
    std::vector<int> count_;
};

// One rebuild's sorting: batches in memory, runs in the scratch file.
class EntrySorter {
  public:
    EntrySorter(int entry_size, int key_length, BuildFiles& files)
        : es_(entry_size), less_{key_length}, files_(files) {
        const std::size_t per_batch = std::max<std::size_t>(Engine().rebuild_batch_bytes / es_, 2);
        capacity_ = per_batch;
        // The whole batch at once: its pages are only taken as entries fill them,
        // while growing it step by step would copy it and hold both copies.
        batch_.reserve(capacity_ * es_);
    }

    void Add(const std::uint8_t* entry) {
        if (count_ == capacity_) SpillBatch();
        batch_.insert(batch_.end(), entry, entry + es_);
        ++count_;
        ++total_;
    }

    std::uint32_t Total() const { return total_; }

    // Finishes the input; afterwards Next() gives the entries in order.
    void Seal() {
        SortBatch();
        if (!runs_.empty()) {
            if (count_ > 0) SpillSorted();
            batch_.clear();
            batch_.shrink_to_fit();
            order_.clear();
            order_.shrink_to_fit();
            StartMerge();
        }
        next_ = 0;
    }

    // The next entry in order, or nullptr at the end; valid until the next call.
    const std::uint8_t* Next() {
        if (runs_.empty()) return next_ < order_.size() ? order_[next_++].entry : nullptr;
        return NextMerged();
    }

  private:
    struct SortItem {
        std::uint64_t prefix;  // eight value bytes at the depth being sorted (SortFrom)
        const std::uint8_t* entry;
    };

    void SortBatch() {
        order_.resize(count_);
        for (std::size_t i = 0; i < count_; ++i) order_[i] = {0, batch_.data() + i * es_};
        SortFrom(order_.data(), order_.data() + order_.size(), 0);
    }

    // Eight value bytes from `depth` on as one big-endian number, zero beyond
    // the value's end.
    std::uint64_t Word(const std::uint8_t* entry, std::size_t depth) const {
        const std::size_t length = es_ - 4;
        const std::uint8_t* p = entry + 4 + depth;
        if (depth + 8 <= length) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
            return w;
        }
        std::uint64_t w = 0;
        for (std::size_t b = 0; b < 8; ++b) w = (w << 8) | (depth + b < length ? p[b] : 0);
        return w;
    }

    // Sorts items whose values agree in their first `depth` bytes: by the next
    // eight bytes, compared as one number held beside the pointer, then each run
    // that agrees in those too by the eight after. Keys of many duplicates and
    // long common beginnings (a product, then its vendors) thus never compare a
    // byte twice; entries of the same value end in record order.
    void SortFrom(SortItem* first, SortItem* last, std::size_t depth) {
        if (last - first < 2) return;
        if (depth >= es_ - 4) {
            std::sort(first, last, [](const SortItem& a, const SortItem& b) {
                return LoadU32(a.entry) < LoadU32(b.entry);
            });
            return;
        }
        for (SortItem* it = first; it != last; ++it) it->prefix = Word(it->entry, depth);
        std::sort(first, last,
                  [](const SortItem& a, const SortItem& b) { return a.prefix < b.prefix; });
        for (SortItem* run = first; run != last;) {
            SortItem* end = run + 1;
            while (end != last && end->prefix == run->prefix) ++end;
            SortFrom(run, end, depth + 8);
            run = end;
        }
    }

    void SpillBatch() {
        SortBatch();
        SpillSorted();
        batch_.clear();
        count_ = 0;
    }

    void SpillSorted() {
        if (files_.scratch == kNoHandle) {
            int err = dos::Create(files_.scratch_path, &files_.scratch, dos::Links::kRefuse);
            if (err != 0) {
                files_.scratch = kNoHandle;
                BuildDosError(err);
            }
        }
        SortRun run{scratch_size_, static_cast<std::uint32_t>(count_)};
        std::vector<std::uint8_t> out;
        out.reserve(std::min<std::size_t>(count_ * es_, 256 * 1024));
        std::uint32_t at = scratch_size_;
        for (const SortItem& item : order_) {
            const std::uint8_t* e = item.entry;
            out.insert(out.end(), e, e + es_);
            if (out.size() >= 256 * 1024) {
                WriteFully(files_.scratch, at, out.data(), out.size());
                at += static_cast<std::uint32_t>(out.size());
                out.clear();
            }
        }
        if (!out.empty()) WriteFully(files_.scratch, at, out.data(), out.size());
        scratch_size_ += static_cast<std::uint32_t>(count_ * es_);
        runs_.push_back(run);
        order_.clear();
    }

    struct Reader {
        std::vector<std::uint8_t> buffer;
        std::size_t pos = 0;   // byte in buffer of the head entry
        std::size_t held = 0;  // bytes in buffer
    };

    bool Refill(std::size_t r) {
        SortRun& run = runs_[r];
        Reader& rd = readers_[r];
        if (run.left == 0) return false;
        const std::size_t want =
            std::min<std::size_t>(run.left, std::max<std::size_t>(kRunBuffer / es_, 1));
        rd.buffer.resize(want * es_);
        std::uint32_t pos = 0;
        int err = dos::Seek(files_.scratch, run.offset, dos::Whence::kStart, &pos);
        std::size_t done = 0;
        if (err == 0) err = dos::Read(files_.scratch, rd.buffer.data(), rd.buffer.size(), &done);
        if (err != 0) BuildDosError(err);
        if (done != rd.buffer.size()) Raise(kErrInvalidKeyFile, caption::kBuild);
        run.offset += static_cast<std::uint32_t>(done);
        run.left -= static_cast<std::uint32_t>(want);
        rd.pos = 0;
        rd.held = done;
        return true;
    }

    void StartMerge() {
        readers_.assign(runs_.size(), Reader{});
        for (std::size_t r = 0; r < runs_.size(); ++r)
            if (Refill(r)) heap_.push(r);
    }

    const std::uint8_t* Head(std::size_t r) const {
        return readers_[r].buffer.data() + readers_[r].pos;
    }

    const std::uint8_t* NextMerged() {
        if (pending_ != kNone) {
            // Advance the run whose head was handed out last time.
            Reader& rd = readers_[pending_];
            rd.pos += es_;
            if (rd.pos < rd.held || Refill(pending_)) heap_.push(pending_);
            pending_ = kNone;
        }
        if (heap_.empty()) return nullptr;
        pending_ = heap_.top();
        heap_.pop();
        std::memcpy(current_.data(), Head(pending_), es_);
        return current_.data();
    }

    struct HeadGreater {
        const EntrySorter* self;
        bool operator()(std::size_t a, std::size_t b) const {
            return self->less_(self->Head(b), self->Head(a));
        }
    };

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t es_;
    EntryLess less_;
    BuildFiles& files_;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;
    std::uint32_t total_ = 0;
    std::vector<std::uint8_t> batch_;
    std::vector<SortItem> order_;
    std::size_t next_ = 0;
    std::vector<SortRun> runs_;
    std::uint32_t scratch_size_ = 0;
    std::vector<Reader> readers_;
    std::priority_queue<std::size_t, std::vector<std::size_t>, HeadGreater> heap_{
        HeadGreater{this}};
    std::size_t pending_ = kNone;
    std::array<std::uint8_t, 4 + 255> current_{};
};

// Reads every record once, in file order, and hands live records to `take`.
template <typename Take>
void CollectRecords(DataFile& file, Take take) {
    const std::size_t rl = file.record_length;
    if (rl <= static_cast<std::size_t>(kRecordPrefixSize)) return;
    const std::size_t per_chunk = std::max<std::size_t>(kReadChunk / rl, 1);
    std::vector<std::uint8_t> chunk(per_chunk * rl);
    const bool encrypted = (file.attributes & kAttrEncrypt) != 0;
    for (std::uint32_t first = 1; first <= file.record_count;) {
        const std::uint32_t n = static_cast<std::uint32_t>(
            std::min<std::size_t>(per_chunk, file.record_count - first + 1));
        const std::size_t bytes = n * rl;
        std::size_t got =
            ReadAt(file.handle, file.RecordOffset(first), chunk.data(), bytes, caption::kBuild);
        if (got != bytes) RaiseFileError(kErrInvalidDataFile, file.handle, caption::kBuild);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t* rec = chunk.data() + i * rl;
            if (rec[0] & kStatusDeleted) continue;
            if (encrypted)
                Scramble(std::span<std::uint8_t>(rec + kRecordPrefixSize, rl - kRecordPrefixSize),
                         file.owner_key);
            take(first + i, rec + kRecordPrefixSize);
        }
        first += n;
    }
}

void CheckNoLog(const DataFile& file) {
    if (TransactionActive()) Raise(kErrLogoutActive, caption::kBuild);
    std::string path = file.path;
    if (path.empty() && BuildDataFilePath(file.decl->name, &path) != 0) return;
    dos::FindResult log;
    if (dos::FindFirst(CompanionPath(path, ".LOG"), &log) == 0 && log.exists && !log.directory)
        Raise(kErrLogoutActive, caption::kBuild);
}

}  // namespace

void SetRebuildBatchBytes(std::size_t bytes) {
    Engine().rebuild_batch_bytes = bytes;
}
std::size_t RebuildBatchBytes() {
    return Engine().rebuild_batch_bytes;
}

BuildReport::~BuildReport() {
    if (handle_ != kNoHandle) dos::Close(handle_);
}

void BuildReport::Write(const std::string& text) {
    std::size_t done = 0;
    int err = dos::Write(handle_, text.data(), text.size(), &done);
    if (err == 0 && done != text.size()) err = kShortWrite;
    if (err != 0) BuildDosError(err);
}

void BuildReport::Duplicate(const std::string& key_path, std::uint32_t earlier,
                            std::uint32_t record, bool first_of_run) {
    if (handle_ == kNoHandle) {
        int err = dos::Create(path_, &handle_, dos::Links::kRefuse);
        if (err != 0) {
            handle_ = kNoHandle;
            BuildDosError(err);
        }
    }
    if (!any_ || key_path != last_key_) {
        Write(std::string(any_ ? "\r\n" : "") +
              "The Following record numbers are duplicates for:\r\n" + key_path + "\r\n");
        last_key_ = key_path;
    }
    any_ = true;
    if (first_of_run) Write("\r\nRECORD NUMBER: " + std::to_string(earlier) + "\r\n");
    Write("RECORD NUMBER: " + std::to_string(record) + "\r\n");
}

void BuildReport::Close() {
    if (handle_ != kNoHandle) dos::Close(handle_);
    handle_ = kNoHandle;
}

void RebuildKey(DataFile& file, KeyControl& key, BuildReport& report) {
    CloseKeyFile(key);
    const int kl = key.key_length;
    const int es = key.EntrySize();
    const int m = MaxEntriesFor(kl);
    if (m < 2) Raise(kErrInvalidKeyFile, caption::kBuild);
    const bool report_duplicates = !key.IsIndex() && (key.declared_flags & kKeyDuplicates) == 0;

    BuildFiles files;
    files.scratch_path = CompanionPath(key.path, ".KTP");
    try {
        int err = dos::Create(key.path, &files.key, dos::Links::kReplace);
        if (err != 0) {
            files.key = kNoHandle;
            BuildDosError(err);
        }

        EntrySorter sorter(es, kl, files);
        std::vector<std::uint8_t> entry(static_cast<std::size_t>(es));
        CollectRecords(file, [&](std::uint32_t number, const std::uint8_t* data) {
            if (KeyLeavesOut(key.declaration, data)) return;
            StoreU32(entry.data(), number);
            BuildKeyValue(key.declaration, data, entry.data() + 4);
            sorter.Add(entry.data());
        });
        sorter.Seal();

        const std::uint32_t n = sorter.Total();
        TreeWriter tree(files.key, m, es, n);
        std::vector<std::uint8_t> previous(static_cast<std::size_t>(es));
        bool have_previous = false;
        bool in_run = false;
        std::uint32_t first_record = 0;
        std::uint32_t last_record = 0;
        while (const std::uint8_t* e = sorter.Next()) {
            const std::uint32_t number = LoadU32(e);
            if (!have_previous) first_record = number;
            if (report_duplicates && have_previous &&
                std::memcmp(previous.data() + 4, e + 4, static_cast<std::size_t>(kl)) == 0) {
                report.Duplicate(key.path, LoadU32(previous.data()), number, !in_run);
                in_run = true;
            } else {
                in_run = false;
            }
            tree.Add(e);
            std::memcpy(previous.data(), e, static_cast<std::size_t>(es));
            have_previous = true;
            last_record = number;
        }
        tree.Finish();

        KeyFileHeader h;
        h.root = 1;
        h.entries = n;
        h.node_count = tree.TotalNodes();
        h.last_leaf = n == 0 ? 1 : tree.TotalNodes();
        h.last_record = last_record;
        h.first_record = first_record;
        h.flags = key.declared_flags;
        h.max_entries = static_cast<std::uint8_t>(m);
        h.components = static_cast<std::uint8_t>(key.declaration.components.size());
        h.entry_size = static_cast<std::uint16_t>(es);
        h.levels = tree.Levels();
        KeyNodeBuffer block{};
        h.Encode(block.data());
        WriteFully(files.key, 0, block.data(), block.size());
        files.Release();
    } catch (const std::bad_alloc&) {
        files.Release();
        Raise(kErrInsufficientMemory, caption::kBuild);
    }
    int err = OpenKeyFile(key, file.SetMode());
    if (err != 0) Raise(err, key.path);
}

int BuildKeys(DataFile& file) {
    ResetErrorCode();
    CheckNoLog(file);
    if (!file.IsOpen()) OpenFile(file, kOpenForBuild);
    ResetErrorCode();
    SetStatement statement(file, true);
    // The mark is set before the first key file is emptied and cleared when every
    // key is whole again: a rebuild cut short is started again by the next OPEN.
    ChangeInProgress rebuilding(file);
    // The header first says what the records say, so the keys are built from
    // every record the file holds (a change cut short, or a count that does not
    // match the file's size).
    if (ChangeWasCut(file) || file.count_mismatch || EndsInPartRecord(file)) RecountHeader(file);
    BuildReport report(CompanionPath(file.path, ".BLD"));
    for (KeyControl& key : file.keys)
        if (!key.IsIndex()) RebuildKey(file, key, report);
    report.Close();
    // A change cut short may also have left memo blocks that no record names yet
    // (and, from older writers, a chain cut in the middle): mended too.
    if (ChangeWasCut(file) && !file.IsReadOnly()) RepairMemoFile(file);
    rebuilding.Done();
    // Every key now follows the records: a change cut short is mended.
    if (ChangeWasCut(file)) ClearChangeMark(file);
    if (report.Any()) SetErrorCode(kErrDuplicateKey);
    return ErrorCode();
}

int BuildKeys(KeyRef ref) {
    ResetErrorCode();
    if (ref.file == nullptr) RaiseWrongKind(caption::kBuild);
    DataFile& file = *ref.file;
    CheckNoLog(file);
    const bool opened_here = !file.IsOpen();
    if (opened_here) OpenFile(file, kOpenForBuild);
    ResetErrorCode();
    SetStatement statement(file, true);
    if (ref.index < 0 || static_cast<std::size_t>(ref.index) >= file.keys.size())
        RaiseWrongKind(caption::kBuild);
    // One key rebuilt leaves the others as they were: a mark already set stays.
    ChangeInProgress rebuilding(file);
    if (file.count_mismatch) RecountHeader(file);
    BuildReport report(CompanionPath(file.path, ".BLD"));
    RebuildKey(file, file.keys[static_cast<std::size_t>(ref.index)], report);
    report.Close();
    rebuilding.Done();
    if (opened_here) {
        // The build opened the file without its keys. The other KEYs that can be
        // opened are opened now, so the changes that follow keep them in step;
        // one that cannot be opened needs a rebuild of its own anyway.
        for (KeyControl& key : file.keys) {
            if (key.IsIndex() || key.open) continue;
            try {
                OpenKeyFile(key, file.SetMode());
            } catch (const RuntimeError&) {
                CloseKeyFile(key);
            }
        }
    }
    if (report.Any()) SetErrorCode(kErrDuplicateKey);
    return ErrorCode();
}

}  // namespace vdr::datafile
