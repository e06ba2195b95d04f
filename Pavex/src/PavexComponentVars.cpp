#include <Pavex/PavexSingletonHolder.h>

#include <Pavex/PavexComponentVars.h>
#include <Pavex/PavexMiscStrings.h>

namespace Pavex {

namespace {

Detail::SingletonHolder<TPavexComponentVars>& VarsHolder()
{
    static Detail::SingletonHolder<TPavexComponentVars> holder;
    return holder;
}

} // namespace

bool TPavexComponentVars::Less::operator()(const std::string& a, const std::string& b) const
{
    return CompareText(a, b) < 0;
}

TPavexComponentVars& TPavexComponentVars::Instance()
{
    return VarsHolder().Get();
}

TPavexComponentVars& ComponentVars()
{
    return TPavexComponentVars::Instance();
}

TPavexComponentVars::~TPavexComponentVars() = default;

void TPavexComponentVars::Free()
{
    VarsHolder().CheckDestroy();
}

void TPavexComponentVars::SetVar(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Names.find(name);
    if (found != m_Names.end()) {
        m_Values[found->second] = value;
        return;
    }
    m_Values.push_back(value);
    m_Names.emplace(name, m_Values.size() - 1);
}

bool TPavexComponentVars::GetVar(const std::string& name, std::string& value) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Names.find(name);
    if (found == m_Names.end())
        return false;
    value = m_Values[found->second];
    return true;
}

std::string TPavexComponentVars::Expand(const std::string& text) const
{
    if (text.empty())
        return text;
    std::string result;
    bool replaced = false;
    std::size_t copiedTo = 0;  // end of the last replacement
    std::size_t open = text.find('%');
    while (open != std::string::npos) {
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        if (close == open + 1) {
            // Two adjacent signs: the second is the new opening candidate.
            open = close;
            continue;
        }
        std::string value;
        if (GetVar(text.substr(open + 1, close - open - 1), value)) {
            result.append(text, copiedTo, open - copiedTo);
            result += value;
            copiedTo = close + 1;
            replaced = true;
            open = text.find('%', close + 1);
        } else {
            open = close;
        }
    }
    if (!replaced)
        return text;
    result.append(text, copiedTo, std::string::npos);
    return result;
}

TPavexComponentReader::~TPavexComponentReader() = default;

} // namespace Pavex
