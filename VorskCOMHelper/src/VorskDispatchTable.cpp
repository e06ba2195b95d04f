/*
 * Answers IDispatch calls for an object from a table of member descriptions. GetIDsOfNames turns a
 * name into an id, Find picks the entry for an id and a kind of access, and Invoke checks the
 * argument count, converts each argument to its declared type and calls the entry's function on
 * the object passed as face. Failures of the function are turned into an automation exception
 * record. The table also serves as its own type description, through which callers can list the
 * members without asking for names one by one.
 */
#include <VorskCOMHelper/VorskDispatchTable.h>

#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <VorskBase/VorskString.h>

#include <Platform/ComResultText.h>

#include <cstring>

namespace VorskCOM {

namespace DispatchDetail {

// The type description of a table; it lives as long as the table.
class TableTypeInfo final : public Platform::ITypeInfo {
public:
    // Keeps a reference to the table's own vector and not a copy, so the description shows
    // whatever members the table holds and must not outlive it.
    explicit TableTypeInfo(const std::vector<DispatchMember>& members) : m_Members(members) {}

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_ITypeInfo) {
            *object = static_cast<Platform::ITypeInfo*>(this);
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    // The table owns this object, so references are not counted and Release deletes nothing. The
    // fixed results only satisfy callers that pair AddRef with Release.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }

    Platform::HRESULT GetMemberCount(std::uint32_t* count) override
    {
        if (count == nullptr)
            return Platform::E_POINTER;
        *count = static_cast<std::uint32_t>(m_Members.size());
        return Platform::S_OK;
    }
    // Either output may be null when the caller wants only the other one. The name is a fresh BSTR
    // that the caller frees.
    Platform::HRESULT GetMemberDesc(std::uint32_t index, Platform::MEMBERDESC* description,
                                    Platform::BSTR* name) override
    {
        if (index >= m_Members.size())
            return Platform::TYPE_E_ELEMENTNOTFOUND;
        const DispatchMember& member = m_Members[index];
        if (description != nullptr) {
            description->memid = member.id;
            // The kind is passed on as its number, so the values of MemberKind have to agree with
            // the INVOKE_ constants that readers of the description compare with.
            description->invkind = static_cast<std::uint32_t>(member.kind);
            description->cParams = static_cast<std::uint32_t>(member.parameters.size());
            description->cParamsOpt = member.optional;
            description->vtReturn = member.result;
        }
        if (name != nullptr) {
            *name = Platform::SysAllocStringLen(member.name.data(), static_cast<std::uint32_t>(member.name.size()));
            if (*name == nullptr)
                return Platform::E_OUTOFMEMORY;
        }
        return Platform::S_OK;
    }

    ~TableTypeInfo() = default;

private:
    const std::vector<DispatchMember>& m_Members;
};

// Clears the converted arguments and the result on every way out.
struct ArgumentSlots {
    std::vector<Platform::VARIANT> slots;
    // The slots are made empty first because the destructor clears them all, including those that
    // were not reached when a conversion failed halfway.
    explicit ArgumentSlots(std::size_t count) : slots(count)
    {
        for (Platform::VARIANT& slot : slots)
            Platform::VariantInit(&slot);
    }
    ~ArgumentSlots()
    {
        for (Platform::VARIANT& slot : slots)
            Platform::VariantClear(&slot);
    }
};

// Automation marks an argument left out in the middle of a list by passing an error value with
// this code. Such an argument counts as given but is filled from the defaults.
bool IsMissing(const Platform::VARIANT& argument)
{
    return argument.vt == Platform::VT_ERROR && argument.scode == Platform::DISP_E_PARAMNOTFOUND;
}

// The value of a left-out parameter.
Platform::HRESULT DefaultArgument(const DispatchMember& member, std::size_t index, Platform::VARIANT& slot)
{
    const Platform::VARTYPE type = member.parameters[index];
    // Defaults belong to the last parameters, so they are matched from the end. With 4 parameters
    // and 2 defaults, index 2 has fromEnd 2 and takes defaults[0], index 3 takes defaults[1], and
    // index 1 has fromEnd 3 and so no default.
    const std::size_t fromEnd = member.parameters.size() - index;
    Platform::VARIANT source;
    Platform::VariantInit(&source);
    if (fromEnd <= member.defaults.size())
        source = member.defaults[member.defaults.size() - fromEnd].AsWindowsVariant();
    else if (type == Platform::VT_VARIANT) {
        // A VARIANT parameter without a default gets the missing marker itself, so that the method
        // can tell that nothing was passed.
        slot.vt = Platform::VT_ERROR;
        slot.scode = Platform::DISP_E_PARAMNOTFOUND;
        return Platform::S_OK;
    }
    // A typed parameter without a default reaches this point with an empty source. Converting that
    // gives the type's neutral value, such as 0 for a number.
    Platform::HRESULT result = Platform::S_OK;
    // The untyped case moves the default into the slot, which then owns it. The typed case
    // converts into the slot and releases the source, so the value has one owner either way.
    if (type == Platform::VT_VARIANT)
        slot = source;
    else {
        result = Platform::VariantChangeType(&slot, &source, 0, type);
        Platform::VariantClear(&source);
    }
    return result;
}

// Fills the exception record of a failed method from the thread's error
// information.
void FillException(Platform::HRESULT code, Platform::EXCEPINFO& exception)
{
    std::memset(&exception, 0, sizeof exception);
    // The method's own code is kept here, because the caller of Invoke gets DISP_E_EXCEPTION in
    // its place.
    exception.scode = code;
    Platform::IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == Platform::S_OK && info != nullptr) {
        info->GetSource(&exception.bstrSource);
        info->GetDescription(&exception.bstrDescription);
        info->GetHelpFile(&exception.bstrHelpFile);
        info->GetHelpContext(&exception.dwHelpContext);
        info->Release();
    }
    // Without a description from the error object, the general message of the code is used, so the
    // caller still has something to show. The strings belong to whoever receives the record.
    if (exception.bstrDescription == nullptr)
        exception.bstrDescription = Platform::SysAllocString(Platform::ComResultMessage(code).c_str());
}

} // namespace DispatchDetail

// The type description is bound to m_Members and not to the initializer list, whose elements are
// gone once the constructor has finished.
DispatchTable::DispatchTable(std::initializer_list<DispatchMember> members)
    : m_Members(members), m_TypeInfo(std::make_unique<DispatchDetail::TableTypeInfo>(m_Members))
{
}

// Builds a table on top of an existing member list. The entries of first stay in front, and Find
// takes the first match, so they win over entries in more that have the same id and kind.
DispatchTable::DispatchTable(std::vector<DispatchMember> first, std::initializer_list<DispatchMember> more)
    : m_Members(std::move(first))
{
    m_Members.insert(m_Members.end(), more.begin(), more.end());
    m_TypeInfo = std::make_unique<DispatchDetail::TableTypeInfo>(m_Members);
}

DispatchTable::~DispatchTable() = default;

// An id can appear several times, typically as a get and a put of one property, so the search goes
// on until the kind fits too. Returns null when no entry does.
const DispatchMember* DispatchTable::Find(Platform::DISPID id, std::uint16_t flags) const noexcept
{
    for (const DispatchMember& member : m_Members) {
        if (member.id != id)
            continue;
        switch (member.kind) {
        // Methods and gets answer to either flag, since many callers cannot tell obj.X from
        // obj.X() and set one or both of them.
        case MemberKind::METHOD:
        case MemberKind::GET:
            if ((flags & (Platform::DISPATCH_METHOD | Platform::DISPATCH_PROPERTYGET)) != 0)
                return &member;
            break;
        case MemberKind::PUT:
            if ((flags & Platform::DISPATCH_PROPERTYPUT) != 0)
                return &member;
            break;
        case MemberKind::PUTREF:
            if ((flags & Platform::DISPATCH_PROPERTYPUTREF) != 0)
                return &member;
            break;
        }
    }
    // A put by reference falls back on a plain put.
    if ((flags & Platform::DISPATCH_PROPERTYPUTREF) != 0)
        return Find(id, Platform::DISPATCH_PROPERTYPUT);
    return nullptr;
}

// Names are compared without regard to case. Parameter names are not supported: with more than one
// name, ids[0] is still filled for a known member, the rest stay DISPID_UNKNOWN and the result is
// DISP_E_UNKNOWNNAME.
Platform::HRESULT DispatchTable::GetIDsOfNames(Platform::OLECHAR** names, std::uint32_t count,
                                               Platform::DISPID* ids) const noexcept
{
    if (names == nullptr || ids == nullptr || count == 0)
        return Platform::E_INVALIDARG;
    // Building the string can throw, and the function is noexcept, so the exception has to be
    // turned into a code here.
    try {
        for (std::uint32_t i = 0; i < count; ++i)
            ids[i] = Platform::DISPID_UNKNOWN;
        if (names[0] == nullptr)
            return Platform::DISP_E_UNKNOWNNAME;
        const std::u16string name(names[0]);
        for (const DispatchMember& member : m_Members) {
            if (Vorsk::WNoCase::IsEqual(member.name, name)) {
                ids[0] = member.id;
                return count == 1 ? Platform::S_OK : Platform::DISP_E_UNKNOWNNAME;
            }
        }
        return Platform::DISP_E_UNKNOWNNAME;
    } catch (...) {
        return Platform::E_OUTOFMEMORY;
    }
}

// The shape of the call is checked before anything is converted, so a refused call has no effect
// on the object. Arguments are then converted into slots in declaration order, which is how the
// member's function expects them.
Platform::HRESULT DispatchTable::Invoke(void* face, Platform::DISPID id, std::uint16_t flags,
                                        Platform::DISPPARAMS* parameters, Platform::VARIANT* result,
                                        Platform::EXCEPINFO* exception, std::uint32_t* argumentError) const noexcept
{
    if (parameters == nullptr)
        return Platform::E_INVALIDARG;
    const DispatchMember* member = Find(id, flags);
    if (member == nullptr)
        return Platform::DISP_E_MEMBERNOTFOUND;
    const bool put = member->kind == MemberKind::PUT || member->kind == MemberKind::PUTREF;
    // A put has to carry exactly one named argument, the new value. Other calls must not name any,
    // as the table does not resolve parameter names.
    if (put) {
        if (parameters->cNamedArgs != 1 || parameters->rgdispidNamedArgs == nullptr ||
            parameters->rgdispidNamedArgs[0] != Platform::DISPID_PROPERTYPUT)
            return Platform::DISP_E_PARAMNOTFOUND;
    } else if (parameters->cNamedArgs != 0) {
        return Platform::DISP_E_NONAMEDARGS;
    }
    const std::size_t expected = member->parameters.size();
    const std::size_t given = parameters->cArgs;
    // With 3 parameters of which 1 is optional, 2 or 3 arguments pass. A fourth is one too many,
    // and a single one fails because 1 + 1 is less than 3.
    if (given > expected)
        return Platform::DISP_E_BADPARAMCOUNT;
    if (given + member->optional < expected)
        return Platform::DISP_E_PARAMNOTOPTIONAL;
    if (given > 0 && parameters->rgvarg == nullptr)
        return Platform::E_INVALIDARG;
    try {
        DispatchDetail::ArgumentSlots arguments(expected);
        for (std::size_t i = 0; i < expected; ++i) {
            Platform::VARIANT& slot = arguments.slots[i];
            // The argument array holds the last parameter first.
            const std::uint32_t position = static_cast<std::uint32_t>(given - 1 - i);
            Platform::HRESULT converted = Platform::S_OK;
            // For a parameter beyond the given ones, position has wrapped round to a huge number.
            // The test of i against given has to come first, so that the array is not read there.
            if (i >= given || DispatchDetail::IsMissing(parameters->rgvarg[position])) {
                // Only an argument marked as missing can fail here. One left off the end was
                // already covered by the count check, so position is a real index when it is
                // reported.
                if (expected - i > member->optional) {
                    if (argumentError != nullptr)
                        *argumentError = position;
                    return Platform::DISP_E_PARAMNOTOPTIONAL;
                }
                converted = DispatchDetail::DefaultArgument(*member, i, slot);
            } else if (member->parameters[i] == Platform::VT_VARIANT) {
                // Taken as given: by-reference values stay references.
                converted = Platform::VariantCopy(&slot, &parameters->rgvarg[position]);
            } else {
                // Overflow is reported as such, and other failed conversions as a type mismatch,
                // which are the codes callers of Invoke expect for a bad argument.
                converted = Platform::VariantChangeType(&slot, &parameters->rgvarg[position], 0, member->parameters[i]);
                if (Platform::FAILED(converted) && converted != Platform::DISP_E_OVERFLOW)
                    converted = Platform::DISP_E_TYPEMISMATCH;
            }
            if (Platform::FAILED(converted)) {
                // The reported index counts in the caller's array, last parameter first. With 3
                // arguments, a bad first one is reported as 2. A default that cannot be converted
                // has no place there and is reported as 0.
                if (argumentError != nullptr)
                    *argumentError = i < given ? position : 0;
                return converted;
            }
        }
        Platform::VARIANT value;
        Platform::VariantInit(&value);
        const Platform::HRESULT called =
            RunGuarded([&] { return member->invoke(face, arguments.slots.data(), &value); });
        // A caller that passed no exception record gets the method's own code. Otherwise that code
        // goes into the record and the call returns DISP_E_EXCEPTION.
        if (Platform::FAILED(called)) {
            Platform::VariantClear(&value);
            if (exception == nullptr)
                return called;
            DispatchDetail::FillException(called, *exception);
            return Platform::DISP_E_EXCEPTION;
        }
        // The declared type is stamped on the result, so a member's function needs to write only
        // the matching field of the union. Members declared as VT_VARIANT set the type themselves,
        // and those declared as VT_EMPTY are left as they are.
        if (member->result != Platform::VT_EMPTY && member->result != Platform::VT_VARIANT)
            value.vt = member->result;
        // The caller's variable is cleared first, so it has to be initialized before the call.
        // Ownership of the value then passes to the caller, or the value is released when nobody
        // asked for it.
        if (result != nullptr) {
            Platform::VariantClear(result);
            *result = value;
        } else {
            Platform::VariantClear(&value);
        }
        return Platform::S_OK;
    } catch (...) {
        return Platform::E_OUTOFMEMORY;
    }
}

// The pointer is lent without AddRef, which matches a description that keeps no count. It is good
// for as long as the table exists.
Platform::HRESULT DispatchTable::GetTypeInfo(Platform::ITypeInfo** typeInfo) const noexcept
{
    if (typeInfo == nullptr)
        return Platform::E_POINTER;
    *typeInfo = m_TypeInfo.get();
    return Platform::S_OK;
}

} // namespace VorskCOM
