#pragma once

#include "dataobject/Zyph_XML_DataObject_Base.h"

#include <QRecursiveMutex>

// A data object kept as a file under a root name of its own (settings, identity,
// update descriptor). It is shared between threads, so loading and saving hold
// its lock.
class TDOX_FileDocument : public TDOX_Base
{
public:
    TDOX_FileDocument(QString ANodeName, QString ADocumentName);

    const QString& DocumentName() const { return FDocumentName; }

    // The base's forms under the lock. They take no default document name, so
    // that a call without one is not ambiguous: it means this document's root.
    QString SaveTo_String(const QString& ADocumentName) const override;
    bool SaveTo_Stream(QIODevice* AS, const QString& ADocumentName) const override;
    bool SaveTo_File(const QString& AFQFilename, const QString& ADocumentName) const override;
    QString SaveTo_String() const;
    bool SaveTo_Stream(QIODevice* AS) const;
    bool SaveTo_File(const QString& AFQFilename) const;
    bool LoadFrom_String(const QString& AStr) override;
    bool LoadFrom_Stream(QIODevice* AS) override;
    bool LoadFrom_File(const QString& AFQFilename) override;

    QRecursiveMutex& Lock() const { return FCS; }

private:
    mutable QRecursiveMutex FCS;
    QString FDocumentName;
};
