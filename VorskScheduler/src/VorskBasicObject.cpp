#include <VorskScheduler/VorskBasicObject.h>

#include <VorskWindows/VorskUuid.h>

namespace VorskSchedulerNS {

BasicObject::BasicObject(bool enabled)
    : m_ObjectId(VorskWindows::Uuid::Generate().AsWString()), m_Enabled(enabled)
{
}

BasicObject::~BasicObject() = default;

void BasicObject::Save(VorskConfig::XMLConfig::Section& section) const
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    section.CreateValue(u"ObjectId", m_ObjectId);
    section.CreateValue(u"Name", m_Name);
    section.CreateValue(u"Tag", m_Tag);
    section.CreateValue(u"Enabled", m_Enabled);
    std::string data;
    m_Data.GetAsString(data);
    section.CreateValue(u"Data", data);
}

void BasicObject::Load(VorskConfig::XMLConfig::Section& section)
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    m_Name = section.GetValue(u"Name")->AsWString();
    m_Tag = section.GetValue(u"Tag")->AsInt();
    m_Enabled = section.GetValue(u"Enabled")->AsBool();
    m_Data.PutAsString(section.GetValue(u"Data")->AsString());
}

bool BasicObject::GetEnabled() const
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    return m_Enabled;
}

void BasicObject::PutEnabled(bool enabled)
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    m_Enabled = enabled;
}

void BasicObject::GetObjectId(std::u16string& id) const
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    id = m_ObjectId;
}

void BasicObject::GetName(std::u16string& name) const
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    name = m_Name;
}

void BasicObject::PutName(const std::u16string& name)
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    m_Name = name;
}

std::int32_t BasicObject::GetTag() const
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    return m_Tag;
}

void BasicObject::PutTag(std::int32_t tag)
{
    VorskThread::CriticalSectionLock lock(m_ObjectLock);
    m_Tag = tag;
}

} // namespace VorskSchedulerNS
