#pragma once
// The base of the named scheduler objects (schedules, tasks, jobs): an
// identifier of its own, a name, an enabled flag, a tag the library never
// reads and the owner's Data.
//
// The identifier is a UUID made at construction; Load does not read it
// back, so an object keeps its construction identifier for its whole life
// and a later Save writes that one.

#include <VorskScheduler/VorskSchedulerExport.h>
#include <VorskScheduler/VorskData.h>
#include <VorskScheduler/VorskPersistency.h>

#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <string>

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT BasicObject : public Persistency {
public:
    explicit BasicObject(bool enabled);
    ~BasicObject() override;
    BasicObject(const BasicObject&) = delete;
    BasicObject& operator=(const BasicObject&) = delete;

    // Writes "ObjectId", "Name", "Tag", "Enabled" and "Data", in this order.
    void Save(VorskConfig::XMLConfig::Section& section) const override;
    // Reads "Name", "Tag", "Enabled" and "Data"; a missing key raises the
    // configuration's exception, the keys read before it keeping their values.
    void Load(VorskConfig::XMLConfig::Section& section) override;
    virtual bool GetEnabled() const;
    virtual void PutEnabled(bool enabled);

    void GetObjectId(std::u16string& id) const;
    void GetName(std::u16string& name) const;
    void PutName(const std::u16string& name);
    std::int32_t GetTag() const;
    void PutTag(std::int32_t tag);
    Data& GetData() { return m_Data; }
    const Data& GetData() const { return m_Data; }

protected:
    // Guards the fields of this class; derived classes may use it for theirs.
    mutable VorskThread::CriticalSection m_ObjectLock{4000};

private:
    std::u16string m_ObjectId;
    Data m_Data;
    std::u16string m_Name;
    bool m_Enabled;
    std::int32_t m_Tag = 0;
};

} // namespace VorskSchedulerNS
