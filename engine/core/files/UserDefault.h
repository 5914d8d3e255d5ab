#pragma once
// UserDefault: small persistent settings, one typed value per key (bool, int, float,
// double, string, bytes). Values live in the preference store
// ($XDG_CONFIG_HOME/kolva/preferences). A legacy settings file, "UserDefault.xml" in the
// caches folder, may still hold values in the old XML form: each access to a key first
// moves that key's legacy value into the store and removes it from the file, which so
// empties itself over time. The legacy file is read once per instance (no more than
// files::kMostLegacySettingsBytes of it), then only shrunk, never written anew; one that cannot
// be read whole or parsed is kept aside as "UserDefault.xml.bad" and said once on standard
// error with the reason (files::setAsideDamaged).
//
// Setters do not write the file; flush does (atomically), and so does destroyInstance for
// whatever was left unflushed. Engine thread only; a caller that batches its changes may
// hand their write to a thread of its own through snapshot().

#include <memory>
#include <string>

#include "core/files/FileRead.h"
#include "core/files/PreferenceStore.h"
#include "core/util/ByteBuffer.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace ge2d {

class UserDefault {
public:
    // Makes the instance over the run's own files (which outlive it), its store loaded, in place
    // of any there was (written out first). The program makes it at its start.
    static UserDefault* createInstance(files::OwnFiles& ownFiles);
    // The instance; asking before it is made is a programmer error (asserts).
    static UserDefault* getInstance();
    // Writes out what is left unflushed and ends the instance.
    static void destroyInstance();

    virtual bool getBoolForKey(const char* key, bool defaultValue = false);
    virtual int getIntegerForKey(const char* key, int defaultValue = 0);
    virtual float getFloatForKey(const char* key, float defaultValue = 0.0f);
    virtual double getDoubleForKey(const char* key, double defaultValue = 0.0);
    virtual std::string getStringForKey(const char* key, const std::string& defaultValue = "");
    virtual ByteBuffer getDataForKey(const char* key, const ByteBuffer& defaultValue = ByteBuffer::Null);

    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, const std::string& value);
    virtual void setDataForKey(const char* key, const ByteBuffer& value);

    // Writes the store out; true when the file holds every value.
    virtual bool flush();
    // Removes the key from the store (not from the legacy file) and flushes.
    virtual void deleteValueForKey(const char* key);
    // The same without the flush: the next flush or snapshot writes it.
    void removeValueForKey(const char* key);
    // The store's values for a write on another thread (PreferenceStore::snapshot); empty
    // when nothing changed since the last snapshot. Writes of snapshots and flushes land in
    // the order taken: whichever writes last, the file never goes back to older values.
    PreferenceStore::Snapshot snapshot() { return _store.snapshot(); }

    virtual ~UserDefault();

    int getIntegerForKeyOrZero(const char* key) { return getIntegerForKey(key, 0); }

    // Where the legacy file and the store live for this instance.
    const std::string& getXMLFilePath() const { return _legacyPath; }
    const std::string& getStorePath() const { return _store.path(); }

private:
    explicit UserDefault(files::OwnFiles& ownFiles);

    // The legacy document, read and parsed on first use and kept for the instance's life
    // (a broken file is logged once, not on every getter); null when absent or unusable.
    tinyxml2::XMLDocument* legacyDocument();
    // One read of the legacy file: its document, or null (*again when it must be read again:
    // keeping it aside found another file at its name).
    std::unique_ptr<tinyxml2::XMLDocument> readLegacy(bool* again);
    tinyxml2::XMLElement* findLegacyElement(const char* key);
    // Drops the element from the document and writes the shrunk file.
    void removeLegacyElement(tinyxml2::XMLElement* element);
    void removeLegacyKey(const char* key);
    // Moves the key's legacy text into the store through `adopt`, which returns false when
    // the text cannot be used (the element then stays). True when a value was moved.
    template <typename Adopt>
    bool migrateLegacy(const char* key, Adopt adopt);
    template <typename T>
    T storedNumber(const char* key, T defaultValue) const;

    std::string _legacyPath;
    PreferenceStore _store;
    std::unique_ptr<tinyxml2::XMLDocument> _legacyDoc;
    files::FileVersion _legacyFile;  // the legacy file as read or last written: the one removed at the end
    bool _legacyRead = false;

    static UserDefault* s_instance;
};

}  // namespace ge2d
