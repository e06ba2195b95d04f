#pragma once
// Holds a settings record's own write lock for a scope, so that a builder
// that raises halfway releases it (the fields already set keep their new
// values). For the records of the index engine and of the highlighter,
// whose WriteLock and WriteUnlock are const.

namespace Tolvan {

template <class Record>
class SettingsWriteLock {
public:
    explicit SettingsWriteLock(const Record& record) : m_Record(record) { m_Record.WriteLock(); }
    ~SettingsWriteLock() { m_Record.WriteUnlock(); }
    SettingsWriteLock(const SettingsWriteLock&) = delete;
    SettingsWriteLock& operator=(const SettingsWriteLock&) = delete;

private:
    const Record& m_Record;
};

} // namespace Tolvan
