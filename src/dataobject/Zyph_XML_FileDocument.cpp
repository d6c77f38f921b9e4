/*
 * Wraps the base's saving and loading in one recursive mutex, so WriteToNode and ReadFromNode
 * never run on the same object from two threads at once. The name-less save forms supply the
 * document's own root name and then take the lock through the named forms.
 */
#include "dataobject/Zyph_XML_FileDocument.h"

#include <QMutexLocker>

TDOX_FileDocument::TDOX_FileDocument(QString ANodeName, QString ADocumentName)
    : TDOX_Base(std::move(ANodeName))
    , FDocumentName(std::move(ADocumentName))
{}

QString TDOX_FileDocument::SaveTo_String(const QString& ADocumentName) const
{
    // The lock is held for the whole save, including every virtual WriteToNode it reaches.
    QMutexLocker lock(&FCS);
    return TDOX_Base::SaveTo_String(ADocumentName);
}

bool TDOX_FileDocument::SaveTo_Stream(QIODevice* AS, const QString& ADocumentName) const
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::SaveTo_Stream(AS, ADocumentName);
}

bool TDOX_FileDocument::SaveTo_File(const QString& AFQFilename, const QString& ADocumentName) const
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::SaveTo_File(AFQFilename, ADocumentName);
}

QString TDOX_FileDocument::SaveTo_String() const
{
    return SaveTo_String(FDocumentName);
}

bool TDOX_FileDocument::SaveTo_Stream(QIODevice* AS) const
{
    return SaveTo_Stream(AS, FDocumentName);
}

bool TDOX_FileDocument::SaveTo_File(const QString& AFQFilename) const
{
    return SaveTo_File(AFQFilename, FDocumentName);
}

bool TDOX_FileDocument::LoadFrom_String(const QString& AStr)
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::LoadFrom_String(AStr);
}

bool TDOX_FileDocument::LoadFrom_Stream(QIODevice* AS)
{
    QMutexLocker lock(&FCS);
    // The base loads a stream by calling the virtual LoadFrom_String, which locks again here; the
    // mutex is recursive so this inner lock does not deadlock.
    return TDOX_Base::LoadFrom_Stream(AS);
}

bool TDOX_FileDocument::LoadFrom_File(const QString& AFQFilename)
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::LoadFrom_File(AFQFilename);
}
