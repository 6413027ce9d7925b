// Several programs on one file set: who has it open, who is writing, and what
// changed since a program last looked.
//
// Every copy of the program and of the tools opens the set's files denying no
// one, and keeps order with byte-range locks on the data file, far past any
// position a record can have:
// - "statement" is held shared by a statement that reads and exclusively by one
//   that writes, for the statement's length only, so a reader never meets a
//   node, record or memo chain half written;
// - "open" is held shared by every copy while it has the set open; a program
//   that needs the set to itself (a restore) takes it exclusively, and a copy
//   that opens meanwhile waits for it;
// - "roster" is held exclusively for the moment a copy joins or leaves;
// - one "slot" byte per copy (shared, the first one no one holds), so the
//   copies can be counted;
// - one byte per record, held exclusively by the copy whose clerk has the
//   record open in the form ("RECORD IS ALREADY HELD" for the others).
// Locks go with their holder: a killed or disconnected program holds nothing.
//
// Beside the data file, while copies have the set open, lies the share page
// "<base>.T01": a few words mapped shared by every copy. It holds the change
// counter (moved by each statement that writes), the number of copies, and
// whether a statement is writing now. A statement compares the counter with
// the one it last saw without a system call; when it moved, what the copy
// keeps in memory (the header's counts, the keys' headers, roots and cached
// nodes, insert hints, the record cache, the mappings' lengths) is read again.
// A writer found still "writing" by the next statement died in the middle of
// its change: that statement mends the set (the header recounted from the
// records, the keys rebuilt) before it goes on.
//
// A copy alone must stay as fast as a program that shares nothing: while the
// page counts one copy, the copy holds "statement" for good (exclusively when
// it may write; shared by a copy that only looks) and its statements make no
// system call at all. A watcher thread
// sees another copy arrive and gives that lock up between two statements; the
// newcomer's first statement waits for it (a few milliseconds).
//
// On a file system without byte-range locks (some user-space and network
// mounts) nothing of this can be kept: one program alone may use the set
// there, and it writes its process number and machine into the share page so
// that a second is refused (64) instead of opening the set unguarded. A page
// whose program is gone (on the same machine) is taken over.
//
// Invariants:
// - a statement runs with "statement" held, shared or exclusive, or standing;
// - the page's counter differs from `seen` only when another copy wrote since
//   this copy's last statement;
// - the page's "writing" word is non-zero only inside a change (or after one
//   whose writer died);
// - the page and the change mark are removed only by the last copy to leave,
//   under "roster".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datafile/data_file.h"
#include "platform/dos.h"

namespace vdr::datafile {

struct DataFile;

inline constexpr const char* kSharePageExtension = ".T01";

class SetShare {
  public:
    // Joins the set of `file`, whose data file handle is open; waits while
    // another program holds the set to itself. Null when nothing can be kept
    // (no second handle, no page where locks fail): the set is then used as
    // before sharing. On a file system without locks, *refused is set when
    // another program uses the set already (null then too).
    static std::unique_ptr<SetShare> Join(DataFile& file, bool* refused);
    ~SetShare();
    SetShare(const SetShare&) = delete;
    SetShare& operator=(const SetShare&) = delete;

    // Leaves the set. `last` is called, under "roster", when no other copy has
    // the set open any more (the change mark may then be removed).
    template <typename Last>
    void Leave(Last last) {
        LeaveSet();
        if (others_at_leave_ == 0) last();
        ReleaseRoster();
    }

    // Whether no other copy had the set open when this one joined.
    bool First() const { return first_; }
    // The copies other than this one that have the set open now (counted by
    // their locks, so a killed one is not counted).
    int OthersNow();
    // Whether any other copy has the set open now: one lock test over every
    // slot. Unlike the page's count it also sees a copy that may only read the
    // set (the page is read-only to it, so it cannot count itself there).
    bool OthersThere();

    // What a statement found when it began.
    struct Found {
        bool moved = false;  // another copy wrote since this copy's last statement
        bool torn = false;   // a writer died inside its change
        // a change of this copy's that an error cut was mended by another copy
        bool mended_by_other = false;
    };
    // A statement begins: takes "statement" (waiting for a writer). Nested
    // statements (an implicit open) take nothing more.
    Found Begin(bool writes);
    // The statement ends; a writing one moves the counter.
    void End();
    // The way of a copy that stands alone (inline, below): true when the
    // statement began on it; false, nothing done, for the long way (Begin).
    bool BeginStanding(bool writes);
    void EndStanding();
    // Inside a writing statement: "writing" is set before its first write and
    // cleared after its last (a change left by an error stays "writing").
    void ChangeStarts();
    void ChangeEnds();
    // A change of this copy's was left by an error: the set stays "writing"
    // for the others (who mend it), as the change mark stays set.
    void ChangeFailed();
    // A torn set was mended by this copy.
    void Mended();
    // Whether the page says a change is under way or was cut.
    bool Torn() const;
    // The bytes a write of the data file is about to overwrite, kept in the
    // page while that one write runs: a write that spans two of the kernel's
    // pages can be cut between them by a kill, which would leave a record half
    // old and half new; the mend (or the next first open) writes them back, so
    // the record is as it was before the change that never ended. False when
    // it cannot be kept (no page, no room); Drop once the write has returned.
    bool KeepImage(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
    void DropImage();
    // A kept image of a writer that died in its write, written back into the
    // data file (`h`, open for writing) and dropped; false when there was none.
    bool PutImageBack(dos::Handle h);
    bool InStatement() const { return depth_ > 0; }
    // Whether the copies share a page (not on a network mount).
    bool HasPage() const { return page_ != nullptr; }
    // The change counter as this copy's last statement left it, and as the
    // page says now (equal unless another copy wrote since); a read of shared
    // memory, no system call. Both 0 without a page.
    std::uint64_t Seen() const { return seen_; }
    // Tells this join from every other of the process.
    std::uint64_t Serial() const { return serial_; }
    // Whether this copy holds "statement" for good (alone).
    bool Standing() const { return standing_.load(); }
    // Called, between two statements, just before a copy alone gives up its
    // standing lock to another that came (a change mark's deferred clear is
    // written then).
    void BeforeGivingUp(std::function<void()> action) { before_giving_up_ = std::move(action); }
    // Whether the statement in progress may write (holds "statement"
    // exclusively, or standing).
    bool Exclusive() const { return exclusive_; }
    // Trades a shared "statement" for an exclusive one (a reader that must
    // mend); false for a copy that cannot write.
    bool BecomeExclusive();
    std::uint64_t Counter() const;

    // Record holds: 0, or 43 when another copy holds it. A copy holds one
    // record per file at a time; a new hold gives the last one up.
    int Hold(std::uint32_t record);
    void Release();
    std::uint32_t Held() const { return held_; }
    // Whether another copy holds `record`.
    bool HeldByOther(std::uint32_t record);

    // Takes the set to itself, for a program that replaces its files: 0, or
    // the number of other copies that have it open (nothing taken then).
    int TakeWhole();

    // For a writer that works in runs (an import): whether other copies share
    // the set now, so that a run should end and let them in. False while this
    // copy stands alone; true from the moment another copy comes.
    bool Shared();
    // Between two statements: waits until the copies that wait for
    // "statement" have had it, for `limit` at most (a waiter killed while it
    // waited is still counted: a count that outlasts a whole wait is not waited
    // for again). Without a page, a moment.
    void LetWaitersIn(std::chrono::milliseconds limit);

  private:
    SetShare(dos::Handle handle, bool writable);
    // The set on a file system without locks: claimed in the page, or refused.
    bool ClaimWithoutLocks(const std::string& page_path);
    bool Lock(std::uint64_t byte, dos::LockKind kind, bool wait);
    // "statement", waited for (and counted in the page while it waits).
    void LockStatement(dos::LockKind kind);
    void MapPage(const std::string& path, bool first);
    void LeaveSet();
    void ReleaseRoster();
    void Watch();
    void GiveUpStanding();
    void StartWatcher();
    void StopWatcher();
    // Every joined set with a watcher, for the fork handlers.
    struct WatchedSets {
        std::mutex lock;
        std::vector<SetShare*> sets;
    };
    static WatchedSets& Watched();
    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInCopy();

    dos::Handle handle_;
    std::uint64_t serial_;
    bool writable_;
    bool stands_exclusive_ = false;  // may write: "statement" is held exclusively when alone
    bool lockless_ = false;          // a file system without locks: this program alone
    bool light_ = false;             // the watcher puts the barrier on both threads (membarrier)
    bool first_ = false;
    int slot_ = -1;
    int others_at_leave_ = 0;
    std::string page_path_;
    int page_fd_ = -1;
    void* page_ = nullptr;
    std::uint64_t seen_ = 0;
    std::uint32_t held_ = 0;
    std::uint32_t stuck_waiters_ = 0;  // counted waiters that never went (LetWaitersIn)
    // Without a page: whether other copies had the set open when last asked.
    bool others_there_ = true;
    std::chrono::steady_clock::time_point others_asked_{};

    // The statement in progress (the program's own thread).
    int depth_ = 0;
    bool locked_ = false;
    bool exclusive_ = false;
    bool writes_ = false;
    bool own_torn_ = false;
    std::function<void()> before_giving_up_;
    // "statement" held for good while this copy is alone; the watcher gives it
    // up between two statements when another copy joins (`in_statement_` and
    // `yielding_` keep the two threads in step, see Begin).
    std::atomic<bool> standing_{false};
    std::atomic<bool> in_statement_{false};
    std::atomic<bool> yielding_{false};
    std::thread watcher_;
    std::mutex watch_lock_;
    std::condition_variable watch_wake_;
    bool stop_ = false;
};

// The set held to one program by its data file alone, for a program that
// replaces the set's files without opening them through the engine (a restore):
// the "open" lock taken exclusively on a descriptor of the data file of its own,
// which the DOS layer's sharing modes do not see. While it is held, a copy that
// opens the set waits at its gate (SetGate) instead of meeting the files the
// restore holds; the hold goes with the program that holds it.
class WholeSet {
  public:
    WholeSet() = default;
    ~WholeSet();
    WholeSet(const WholeSet&) = delete;
    WholeSet& operator=(const WholeSet&) = delete;
    // 0 when held now (or when there is nothing to hold: no data file, or a
    // file system without locks); otherwise the number of other copies that
    // have the set open (at least 1), and nothing is held.
    int Take(const std::string& data_path);
    void Release();
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A copy's OPEN passes this gate before it opens any file of the set: it waits
// while another program holds the whole set (WholeSet), and while it lives it
// keeps the set from being taken, until the copy has joined.
class SetGate {
  public:
    explicit SetGate(const std::string& data_path);
    ~SetGate();
    SetGate(const SetGate&) = delete;
    SetGate& operator=(const SetGate&) = delete;

  private:
    int fd_ = -1;
};

// One statement on a file of a shared set: begins it when the file is open and
// shared, reads again what another copy changed, and mends what a dead writer
// left. Ends it when it goes, unless the file was closed meanwhile (which left
// the set, and the statement with it).
class SetStatement {
  public:
    SetStatement(DataFile& file, bool writes);
    ~SetStatement();
    SetStatement(const SetStatement&) = delete;
    SetStatement& operator=(const SetStatement&) = delete;

  private:
    void Begin(bool writes);
    void End();

    DataFile& file_;
    std::uint64_t serial_ = 0;  // of the share it began on; 0 none
    bool standing_ = false;     // begun on the way of a copy alone
};

// A copy alone begins and ends its statements here, inline: a few plain loads
// and stores; everything else goes the long way.
inline SetStatement::SetStatement(DataFile& file, bool writes) : file_(file) {
    SetShare* share = file.share.get();
    if (share == nullptr) return;
    if (share->BeginStanding(writes)) {
        serial_ = share->Serial();
        standing_ = true;
        return;
    }
    Begin(writes);
}

inline SetStatement::~SetStatement() {
    if (standing_) {
        SetShare* share = file_.share.get();
        if (share != nullptr && share->Serial() == serial_) share->EndStanding();
        return;
    }
    if (serial_ != 0) End();
}

inline bool SetShare::BeginStanding(bool writes) {
    if (depth_ != 0 || !light_) return false;
    in_statement_.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!standing_.load(std::memory_order_acquire)) {
        in_statement_.store(false, std::memory_order_relaxed);
        return false;
    }
    // Alone: no one else can have written, so nothing is read again.
    depth_ = 1;
    writes_ = writes;
    exclusive_ = stands_exclusive_;
    return true;
}

inline void SetShare::EndStanding() {
    if (depth_ != 1) {
        End();
        return;
    }
    depth_ = 0;
    writes_ = false;
    exclusive_ = false;
    in_statement_.store(false, std::memory_order_release);
}

// What a copy keeps in memory of `file` is read from the disk again: the data
// and memo files' lengths, the header's fields and the record cache, then each
// open key's header, root, cached nodes and position.
void Revalidate(DataFile& file);
void RevalidateData(DataFile& file);
void RevalidateKeys(DataFile& file);

// Whether `path` names a share page (for the tools' lists of a set's files).
bool IsSharePage(const std::string& path);

}  // namespace vdr::datafile
