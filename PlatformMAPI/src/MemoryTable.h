#pragma once
// A table over rows the table owns: each row is a property bag, read
// with the table's columns in the table's text form (Unicode when the
// table was asked for with MAPI_UNICODE). The world's batch limit caps
// what one QueryRows gives.

#include "ComObject.h"
#include "MessageUse.h"

#include <PlatformMAPI/MailModel.h>

#include <memory>
#include <optional>
#include <vector>

namespace Platform::MailModel {

class MemoryTable : public ComObject<IMAPITable> {
public:
    // `allColumns` are the columns QueryColumns(TBL_ALL_COLUMNS) lists and
    // the first column set; `owner` (may be null) is the object whose
    // scripted failures apply.
    MemoryTable(std::shared_ptr<World> world, const Entry* owner, bool unicode, std::vector<PropertyBag> rows,
                std::vector<std::uint32_t> allColumns);

    // Keeps a use of the message the table lists a part of (its owner)
    // for as long as the table lives.
    void Keep(MessageUse use) { m_Use.emplace(std::move(use)); }

    HRESULT GetRowCount(std::uint32_t flags, std::uint32_t* count) override;
    HRESULT SetColumns(const SPropTagArray* columns, std::uint32_t flags) override;
    HRESULT QueryColumns(std::uint32_t flags, SPropTagArray** columns) override;
    HRESULT SeekRow(BOOKMARK origin, std::int32_t rowCount, std::int32_t* sought) override;
    HRESULT FindRow(const SRestriction* restriction, BOOKMARK origin, std::uint32_t flags) override;
    HRESULT Restrict(const SRestriction* restriction, std::uint32_t flags) override;
    HRESULT SortTable(const SSortOrderSet* order, std::uint32_t flags) override;
    HRESULT QueryRows(std::int32_t rowCount, std::uint32_t flags, SRowSet** rows) override;

private:
    bool Answers(REFIID iid) const override { return iid == IID_IMAPITable; }
    Value Column(std::size_t row, std::uint32_t tag) const;
    std::size_t Origin(BOOKMARK bookmark) const;

    std::shared_ptr<World> m_World;
    const Entry* m_Owner;
    bool m_Unicode;
    std::vector<PropertyBag> m_Rows;
    std::vector<std::uint32_t> m_AllColumns;
    std::vector<std::uint32_t> m_Columns;
    // The rows in view (after Restrict and SortTable), as indexes of m_Rows.
    std::vector<std::size_t> m_View;
    std::size_t m_Cursor = 0;
    // After m_World: ends before the world may go.
    std::optional<MessageUse> m_Use;
};

} // namespace Platform::MailModel
