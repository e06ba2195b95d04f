#pragma once
// The platform's string lists: TStrings (the interface of a list of texts,
// each with an optional object) and TStringList (kept in memory, sorted or
// not, with a duplicate policy and a case rule).
//
// Names and values: a line "name=value" has the name before its first "="
// and the value after it. Lines of Text are separated by CR LF, LF or CR.
// CommaText quotes a line holding a blank, a comma or a quote with double
// quotes (doubling inner quotes).

#include <Pavex/PavexClasses.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EStringListError, EListError);

enum class TDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class PAVEX_EXPORT TStrings : public TPersistent {
    PAVEX_DECLARE_CLASS(TStrings, TPersistent)

public:
    TStrings() = default;
    ~TStrings() override;

    virtual std::int32_t Count() const = 0;
    virtual const std::string& Get(std::int32_t index) const = 0;
    virtual void Put(std::int32_t index, const std::string& text) = 0;
    virtual TObject* GetObject(std::int32_t index) const = 0;
    virtual void PutObject(std::int32_t index, TObject* object) = 0;
    virtual void Insert(std::int32_t index, const std::string& text) = 0;
    virtual void InsertObject(std::int32_t index, const std::string& text, TObject* object);
    virtual void Delete(std::int32_t index) = 0;
    virtual void Clear() = 0;
    virtual std::int32_t Add(const std::string& text);
    virtual std::int32_t AddObject(const std::string& text, TObject* object);
    virtual std::int32_t IndexOf(const std::string& text) const;
    std::int32_t IndexOfName(const std::string& name) const;
    std::int32_t IndexOfObject(const TObject* object) const;
    void AddStrings(const TStrings& strings);
    virtual void SetCapacity(std::int32_t) {}

    const std::string& operator[](std::int32_t index) const { return Get(index); }
    std::string Name(std::int32_t index) const;
    std::string ValueFromIndex(std::int32_t index) const;
    std::string Value(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);

    std::string Text() const;
    void SetText(const std::string& text);
    std::string CommaText() const;
    void SetCommaText(const std::string& text);

    void Assign(const TPersistent* source) override;

protected:
    // Stored as the defined property "Strings": a list of string values.
    void DefineProperties(TFiler& filer) override;
    // How two texts compare for IndexOf (case-insensitive here).
    virtual int CompareStrings(const std::string& a, const std::string& b) const;
};

class PAVEX_EXPORT TStringList : public TStrings {
    PAVEX_DECLARE_CLASS(TStringList, TStrings)

public:
    TStringList() = default;
    ~TStringList() override;

    std::int32_t Count() const override { return static_cast<std::int32_t>(m_Items.size()); }
    const std::string& Get(std::int32_t index) const override;
    void Put(std::int32_t index, const std::string& text) override;
    TObject* GetObject(std::int32_t index) const override;
    void PutObject(std::int32_t index, TObject* object) override;
    void Insert(std::int32_t index, const std::string& text) override;
    void InsertObject(std::int32_t index, const std::string& text, TObject* object) override;
    void Delete(std::int32_t index) override;
    void Clear() override;
    std::int32_t AddObject(const std::string& text, TObject* object) override;
    std::int32_t IndexOf(const std::string& text) const override;
    void SetCapacity(std::int32_t capacity) override { m_Items.reserve(static_cast<std::size_t>(capacity)); }
    void Exchange(std::int32_t index1, std::int32_t index2);

    // Binary search of a sorted list: whether the text is there, and the index
    // where it stands (the first of equal texts unless duplicates are
    // accepted) or would be inserted.
    bool Find(const std::string& text, std::int32_t& index) const;
    virtual void Sort();
    void CustomSort(const std::function<int(const TStringList&, std::int32_t, std::int32_t)>& compare);

    bool Sorted() const noexcept { return m_Sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const noexcept { return m_Duplicates; }
    void SetDuplicates(TDuplicates duplicates) noexcept { m_Duplicates = duplicates; }
    bool CaseSensitive() const noexcept { return m_CaseSensitive; }
    void SetCaseSensitive(bool caseSensitive);

    // Called after every change.
    std::function<void(TStringList&)> OnChange;

protected:
    int CompareStrings(const std::string& a, const std::string& b) const override;
    void Changed();

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void CheckIndex(std::int32_t index) const;
    void InsertItem(std::int32_t index, const std::string& text, TObject* object);

    std::vector<Item> m_Items;
    bool m_Sorted = false;
    TDuplicates m_Duplicates = TDuplicates::dupIgnore;
    bool m_CaseSensitive = false;
};

} // namespace Pavex
