// Bulk ADD: the records and memos of a run gathered and written in runs, the keys
// built at the end, and the run taken back when it fails.
#include "datafile/bulk_add.h"

#include <algorithm>
#include <set>

#include "core/runtime_error.h"
#include "datafile/change_stamp.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/memo_file.h"
#include "datafile/rebuild.h"
#include "datafile/record_cache.h"
#include "datafile/record_io.h"
#include "datafile/record_keys.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {

// Bytes gathered before a run is written: large enough that a write costs
// little per record, small enough to stay out of the memory the import counts.
constexpr std::size_t kRunBytes = 256 * 1024;

[[noreturn]] void RaiseWrite(dos::Handle h, int err) {
    if (err == kShortWrite) RaiseShortWrite(h, caption::kAdd);
    RaiseDosError(err, h, caption::kAdd);
}

std::uint64_t SizeOf(dos::Handle h) {
    std::uint32_t size = 0;
    if (int err = dos::Seek(h, 0, dos::Whence::kEnd, &size)) RaiseDosError(err, h, caption::kAdd);
    return size;
}

// A write of nothing at `size` ends the file there.
void CutAt(dos::Handle h, std::uint64_t size) {
    const std::uint8_t none = 0;
    WriteAt(h, size, &none, 0, caption::kAdd);
}

}  // namespace

BulkAdd::BulkAdd(DataFile& file, Keys keys) : file_(file), keys_(keys) {
    if (!file_.IsOpen() || file_.IsReadOnly()) Raise(kErrInvalidDataFile, caption::kAdd);
    if (TransactionActive()) Raise(kErrLogoutActive, caption::kAdd);
    for (const KeyControl& key : file_.keys)
        if (!key.IsIndex() && (key.declared_flags & kKeyDuplicates) == 0)
            RaiseWrongKind(caption::kAdd);
    statement_.emplace(file_, true);
}

BulkAdd::~BulkAdd() {
    if (!change_) return;
    // An error unwinds the run: what is gathered still goes out, so that the
    // rebuild the mark asks for keeps it; a failure here changes nothing of that.
    try {
        FlushAll();
    } catch (...) {
    }
}

void BulkAdd::Begin() {
    ReadAt(file_.handle, 0, data_header_.data(), data_header_.size(), caption::kAdd);
    plain_header_ = EncodeHeader(file_);
    data_size_ = SizeOf(file_.handle);
    if (HasMemo(file_)) {
        memo_size_ = SizeOf(file_.memo_handle);
        memo_header_.resize(kMemoHeaderSize);
        ReadAt(file_.memo_handle, 0, memo_header_.data(), memo_header_.size(), caption::kAdd);
        whole_blocks_ =
            memo_size_ <= kMemoHeaderSize
                ? 0
                : static_cast<std::uint32_t>((memo_size_ - kMemoHeaderSize) / kMemoBlockSize);
    }
    change_.emplace(file_);
}

std::uint32_t BulkAdd::Add() {
    BeginRun();
    if (!change_) Begin();
    // As ADD: the duplicate test places each key's insert hint (every key here
    // takes duplicates, so it refuses nothing).
    if (keys_ == Keys::kKeptAsItGoes) TestDuplicatesForAdd(file_.keys, file_.record.data());
    const std::uint32_t memo_block = AddMemo();
    const AddPlace place = PlaceForAdd(file_, caption::kAdd);
    const std::uint32_t n = place.number;
    file_.prefix[0] = kStatusAdded;
    PutDWord(file_.prefix.data() + 1, memo_block);
    if (n <= file_.record_count) {
        // A deleted record taken where it lies, after the memo it names; its
        // bytes are kept for Abandon.
        FlushMemo();
        if (!taken_records_.count(n)) {
            std::vector<std::uint8_t>& old = taken_records_[n];
            old.resize(file_.record_length);
            ReadAt(file_.handle, file_.RecordOffset(n), old.data(), old.size(), caption::kAdd);
        }
        if (int err = WriteRecord(file_, n)) RaiseWrite(file_.handle, err);
        header_due_ = true;
    } else {
        if (records_.empty()) first_record_ = n;
        const std::size_t at = records_.size();
        records_.resize(at + file_.record_length);
        EncodeRecord(file_, records_.data() + at);
    }
    TakePlace(file_, place);
    if (keys_ == Keys::kKeptAsItGoes) {
        keys_started_ = true;
        AddRecordKeys(file_.keys, file_.record.data(), n);
    }
    ++added_;
    if (records_.size() >= kRunBytes) FlushAll();
    return n;
}

std::uint32_t BulkAdd::AddMemo() {
    if (!HasMemo(file_)) return 0;
    const std::span<const std::uint8_t> memo = MemoVariable(file_);
    const std::size_t length = MeaningfulLength(memo);
    if (length == 0) return 0;
    const std::size_t pieces = MemoPieces(length);
    if (next_block_ == 0) {
        // Free blocks first, as ADD takes them; appends only once the list is
        // empty, and it stays empty, since nothing of a run frees a block.
        if (MemoFreeHead(file_, caption::kAdd) != 0) {
            KeepFreeBlocks(pieces);
            return WriteNewMemo(file_, caption::kAdd);
        }
        next_block_ = PadForAppend(file_, caption::kAdd);
        first_block_ = next_block_;
    }
    const std::uint32_t first = next_block_;
    const std::span<const std::uint8_t> text = memo.first(length);
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t at = blocks_.size();
        blocks_.resize(at + kMemoBlockSize);
        const std::uint32_t link = i + 1 < pieces ? first + static_cast<std::uint32_t>(i) + 1 : 0;
        EncodeChainBlock(file_, text, i, link, blocks_.data() + at);
    }
    next_block_ += static_cast<std::uint32_t>(pieces);
    if (blocks_.size() >= kRunBytes) FlushMemo();
    return first;
}

// The free blocks that the next new memo of `pieces` blocks may take, as they
// were before the run (blocks the run appended go with the cut anyway).
void BulkAdd::KeepFreeBlocks(std::size_t pieces) {
    std::set<std::uint32_t> visited;
    std::uint32_t n = MemoFreeHead(file_, caption::kAdd);
    for (std::size_t i = 0; i < pieces && n != 0 && n <= whole_blocks_; ++i) {
        if (!visited.insert(n).second) break;
        auto [it, fresh] = taken_blocks_.try_emplace(n);
        if (fresh) {
            it->second.resize(kMemoBlockSize);
            ReadAt(file_.memo_handle, MemoBlockOffset(n), it->second.data(), kMemoBlockSize,
                   caption::kAdd);
        }
        n = DWord(it->second.data());
    }
}

void BulkAdd::FlushMemo() {
    if (blocks_.empty()) return;
    WriteAt(file_.memo_handle, MemoBlockOffset(first_block_), blocks_.data(), blocks_.size(),
            caption::kAdd);
    first_block_ += static_cast<std::uint32_t>(blocks_.size() / kMemoBlockSize);
    blocks_.clear();
    FlushFile(file_.memo_handle, caption::kAdd);
}

void BulkAdd::FlushAll() {
    FlushMemo();
    if (!records_.empty()) {
        if (int err = TryWriteAt(file_.handle, file_.RecordOffset(first_record_), records_.data(),
                                 records_.size()))
            RaiseWrite(file_.handle, err);
        const std::size_t count = records_.size() / file_.record_length;
        for (std::size_t i = 0; i < count; ++i)
            UpdateCachedRecord(file_, first_record_ + static_cast<std::uint32_t>(i),
                               records_.data() + i * file_.record_length, file_.record_length);
        first_record_ += static_cast<std::uint32_t>(count);
        records_.clear();
        header_due_ = true;
    }
    if (!header_due_) return;
    TakeChangeStamp(file_);
    WriteHeader(file_, caption::kAdd);
    FlushFile(file_.handle, caption::kAdd);
    header_due_ = false;
}

int BulkAdd::Finish() {
    if (!change_) return 0;
    FlushAll();
    int err = 0;
    if (keys_ == Keys::kBuiltAtFinish) {
        keys_started_ = true;
        err = BuildKeys(file_);
    }
    change_->Done();
    change_.reset();
    return err;
}

void BulkAdd::BeginRun() {
    if (!statement_) statement_.emplace(file_, true);
}

int BulkAdd::EndRun() {
    const int err = Finish();
    // The next run starts from the files as the others leave them: what it
    // takes back, and where it appends notes blocks, are its own.
    taken_records_.clear();
    taken_blocks_.clear();
    next_block_ = 0;
    first_block_ = 0;
    keys_started_ = false;
    added_before_run_ = added_;
    statement_.reset();
    return err;
}

void BulkAdd::Abandon() {
    records_.clear();
    blocks_.clear();
    header_due_ = false;
    if (!change_) return;
    CutAt(file_.handle, data_size_);
    for (const auto& [n, bytes] : taken_records_) {
        WriteAt(file_.handle, file_.RecordOffset(n), bytes.data(), bytes.size(), caption::kAdd);
        UpdateCachedRecord(file_, n, bytes.data(), file_.record_length);
    }
    WriteAt(file_.handle, 0, data_header_.data(), data_header_.size(), caption::kAdd);
    CopyHeaderFields(plain_header_, file_);
    FlushFile(file_.handle, caption::kAdd);
    if (!memo_header_.empty()) {
        CutAt(file_.memo_handle, memo_size_);
        for (const auto& [n, bytes] : taken_blocks_)
            WriteAt(file_.memo_handle, MemoBlockOffset(n), bytes.data(), bytes.size(),
                    caption::kAdd);
        WriteAt(file_.memo_handle, 0, memo_header_.data(), memo_header_.size(), caption::kAdd);
        FlushFile(file_.memo_handle, caption::kAdd);
    }
    file_.current_record = 0;
    file_.Clear(kRecordCurrent);
    taken_records_.clear();
    taken_blocks_.clear();
    added_ = added_before_run_;
    // A key was written (BUILD had started, or entries were kept as the records
    // came): the keys are built again for the records there were.
    if (keys_started_) BuildKeys(file_);
    change_->Done();
    change_.reset();
}

}  // namespace vdr::datafile
