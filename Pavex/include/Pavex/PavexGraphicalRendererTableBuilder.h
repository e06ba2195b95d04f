#pragma once
// TPavexTableBuilder turns every cell of a TPavexTable into a graphical
// renderer: the cell's content text joined with the text of its content
// objects (the tags inside the cell), the tags' graphical objects at their
// places, and the styles of the table, the cell and each tag's stretch from
// the "face", "style", "size", "color" and "bgcolor" attributes.
//
// Every decision point is a virtual operation followed by its event, whose
// in-out value starts at what the operation produced; subclasses and their
// owners fill the tags they know ("icon", "property", "comment" and
// "progress" in the console's row table).

#include <Pavex/PavexGraphicalRenderer.h>
#include <Pavex/PavexSortedLists.h>
#include <Pavex/PavexStrings.h>
#include <Pavex/PavexVisualTables.h>

#include <functional>
#include <memory>
#include <string>

namespace Pavex {

// The table-wide, a cell's or a tag's style: its attribute lines, the parts
// it sets and their values.
class PAVEX_EXPORT TStyleObject {
public:
    TStyleObject();
    TStyleObject(const TStyleObject& other);
    TStyleObject& operator=(const TStyleObject& other);
    ~TStyleObject();

    TStringList Attributes;
    TCanvasStateElements Flags = 0;
    TCanvasState State;

    void Assign(const TStyleObject& source);
    void Clear();
    // Reads prefix + "face", "style", "size", "color" and "bgcolor".
    void Parse(const std::string& prefix);
};

// What a build step is about.
class PAVEX_EXPORT TBuilderCallbackObject {
public:
    TPavexTableCell* Cell = nullptr;
    TPavexTableCellContentObject* Content = nullptr;
    TGraphicalRenderer* Renderer = nullptr;
    // The renderer position for the tag's objects; -1 when not known yet.
    std::int32_t Position = -1;
};

// The record of a cell: its renderer and the stretches of its text (one for
// the text before the first tag and one per tag); owned.
struct TCellRecord {
    TObject* Cell;
    TGraphicalRenderer* Renderer;
    TRangeList* Ranges;
};

class PAVEX_EXPORT TCellObjectRecordList : public TObjectRecordList {
public:
    TCellObjectRecordList() : TObjectRecordList(sizeof(TCellRecord)) {}
    ~TCellObjectRecordList() override;
    TCellRecord* Record(std::int32_t index) const { return static_cast<TCellRecord*>(Items(index)); }

protected:
    void DisposeItem(void* item) override;
};

class PAVEX_EXPORT TPavexTableBuilder {
public:
    using TContinueEvent = std::function<void(TPavexTableBuilder&, TBuilderCallbackObject&, bool& continueBuild)>;
    using TTextEvent = std::function<void(TPavexTableBuilder&, TBuilderCallbackObject&, std::string& text)>;
    using TEvent = std::function<void(TPavexTableBuilder&, TBuilderCallbackObject&)>;
    using TStyleEvent = std::function<void(TPavexTableBuilder&, TBuilderCallbackObject&, TStyleObject& style)>;

    explicit TPavexTableBuilder(TPavexTable* table = nullptr);
    TPavexTableBuilder(const TPavexTableBuilder&) = delete;
    TPavexTableBuilder& operator=(const TPavexTableBuilder&) = delete;
    virtual ~TPavexTableBuilder();

    TPavexTable* Table() const noexcept { return m_Table; }
    void SetTable(TPavexTable* table);
    TStyleObject& Style() noexcept { return m_Style; }

    virtual void Build();
    TGraphicalRenderer* CellRenderer(const TPavexTableCell* cell);
    // The stretches of a cell's text (one before the first tag, one per tag).
    TRangeList* CellRanges(const TPavexTableCell* cell);
    void Clear();
    std::int32_t Count() const noexcept { return m_CellRecords.Count(); }
    // In GetTagObject: an embedded object of the class at the callback's position.
    TGraphicalObject* AddTagObject(TBuilderCallbackObject& callback, const TClass* objectClass);
    template <class T>
    T* AddTagObject(TBuilderCallbackObject& callback)
    {
        return static_cast<T*>(AddTagObject(callback, T::StaticClass()));
    }

    TContinueEvent OnCellPrepare;
    TContinueEvent OnTagPrepare;
    TTextEvent OnGetTagText;
    TEvent OnGetTagObject;
    TStyleEvent OnGetCellStyle;
    TStyleEvent OnGetTagStyle;
    TEvent OnCellReady;

protected:
    virtual bool CellPrepare(TBuilderCallbackObject& callback);
    virtual bool TagPrepare(TBuilderCallbackObject& callback);
    virtual void GetTagText(TBuilderCallbackObject& callback, std::string& text);
    virtual void GetTagObject(TBuilderCallbackObject& callback);
    virtual void GetCellStyle(TBuilderCallbackObject& callback, TStyleObject& style);
    virtual void GetTagStyle(TBuilderCallbackObject& callback, TStyleObject& style);
    virtual void CellReady(TBuilderCallbackObject& callback);
    virtual std::string GetValueText();
    // A renderer for a cell (a subclass may give it another measuring canvas).
    virtual std::unique_ptr<TGraphicalRenderer> CreateRenderer();

private:
    bool DoCellPrepare(TBuilderCallbackObject& callback);
    bool DoTagPrepare(TBuilderCallbackObject& callback);
    void DoGetTagText(TBuilderCallbackObject& callback, std::string& text);
    void DoGetTagObject(TBuilderCallbackObject& callback);
    void DoGetCellStyle(TBuilderCallbackObject& callback, TStyleObject& style);
    void DoGetTagStyle(TBuilderCallbackObject& callback, TStyleObject& style);
    void DoCellReady(TBuilderCallbackObject& callback);
    void BuildCell(TPavexTableCell& cell, TBuilderCallbackObject& callback);
    TCellRecord* FindRecord(const TPavexTableCell* cell);

    TPavexTable* m_Table;
    TCellObjectRecordList m_CellRecords;
    TStyleObject m_Style;
};

} // namespace Pavex
