#pragma once
// The attachment budget of one crawled document: what all the documents
// found inside it, however deep, may take together. Three bounds, fixed when
// the budget is made: the levels of attachments below the crawled document
// (its own attachments lie at level 1), the number of attachments and the
// total of their inflated bytes.
//
// The crawled document's add command makes the budget before its first
// conversion; its attachment command, the internal add commands made from
// it and theirs share it, so that a small archive can never make more work
// than the budget, whichever converting thread takes which of its
// documents. Each conversion is handed what is left (AllowanceAt), so that
// the converter stops before it inflates what cannot be taken; each
// attachment is taken (Take) when the spool makes its internal add command,
// where the bounds hold whatever a conversion sent back. What passes a
// bound is not converted, and the bound is logged once per crawled
// document (FirstReport).
//
// A budget outlives a restart of the service: a stopped spool saves what
// each budget has taken and which bounds it reported with the commands
// that share it, and the next run resumes from there (the resuming
// constructor), so that stopping and starting the service never gives a
// crawled document a new allowance.
//
// Thread-safe: converting threads read it while the spool takes from it.

#include <CommandDispatcher/CommandDispatcherExport.h>

#include <ZorvoConverters/ZorvoAttachmentAllowance.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <mutex>

namespace Tolvan {

class COMMANDDISPATCHER_EXPORT AttachmentBudget : public Vorsk::RefCounted {
public:
    using Allowance = ZorvoConvertersNS::AttachmentAllowance;
    using Bound = Allowance::Bound;

    // `bounds`: its Depth, Count and Bytes; Reached is not used.
    explicit AttachmentBudget(const Allowance& bounds);
    // A budget that has already taken `count` attachments of `bytes` in
    // all and reported the bounds of `reported` (as Reported answers).
    AttachmentBudget(const Allowance& bounds, std::uint32_t count, std::uint64_t bytes, std::uint8_t reported);
    ~AttachmentBudget() override;

    AttachmentBudget(const AttachmentBudget&) = delete;
    AttachmentBudget& operator=(const AttachmentBudget&) = delete;

    const Allowance& Bounds() const { return m_Bounds; }

    // What the conversion of a document at `level` (0: the crawled document)
    // may still attach: the levels left below it, the attachments and bytes
    // not taken yet.
    Allowance AllowanceAt(std::uint32_t level) const;
    // Takes one attachment at `level` of `bytes` inflated bytes: NO_BOUND
    // when it fits (it is counted), else the bound it passes (nothing is
    // taken): DEPTH_BOUND for a level past the bound, then COUNT_BOUND,
    // then BYTES_BOUND.
    Bound Take(std::uint32_t level, std::uint64_t bytes);
    // True the first time `bound` is reported for this budget.
    bool FirstReport(Bound bound);

    // Attachments and bytes taken so far.
    std::uint32_t TakenCount() const;
    std::uint64_t TakenBytes() const;
    // The bounds reported so far, one bit per bound (1 << bound).
    std::uint8_t Reported() const;

private:
    const Allowance m_Bounds;
    mutable std::mutex m_Lock;
    std::uint32_t m_Count = 0;
    std::uint64_t m_Bytes = 0;
    // One bit per bound reported.
    std::uint8_t m_Reported = 0;
};

using AttachmentBudgetPtr = Vorsk::SmartPtr<AttachmentBudget>;

} // namespace Tolvan
