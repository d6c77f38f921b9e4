#include "dataobject/Zyph_XML_FileDocument.h"

#include <QMutexLocker>

TDOX_FileDocument::TDOX_FileDocument(QString ANodeName, QString ADocumentName)
    : TDOX_Base(std::move(ANodeName)), FDocumentName(std::move(ADocumentName))
{
}

QString TDOX_FileDocument::SaveTo_String(const QString& DocumentName) const
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::SaveTo_String(DocumentName);
}

bool TDOX_FileDocument::SaveTo_Stream(QIODevice* S, const QString& DocumentName) const
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::SaveTo_Stream(S, DocumentName);
}

bool TDOX_FileDocument::SaveTo_File(const QString& FQFilename, const QString& DocumentName) const
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::SaveTo_File(FQFilename, DocumentName);
}

QString TDOX_FileDocument::SaveTo_String() const
{
    return SaveTo_String(FDocumentName);
}

bool TDOX_FileDocument::SaveTo_Stream(QIODevice* S) const
{
    return SaveTo_Stream(S, FDocumentName);
}

bool TDOX_FileDocument::SaveTo_File(const QString& FQFilename) const
{
    return SaveTo_File(FQFilename, FDocumentName);
}

bool TDOX_FileDocument::LoadFrom_String(const QString& Str)
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::LoadFrom_String(Str);
}

bool TDOX_FileDocument::LoadFrom_Stream(QIODevice* S)
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::LoadFrom_Stream(S);
}

bool TDOX_FileDocument::LoadFrom_File(const QString& FQFilename)
{
    QMutexLocker lock(&FCS);
    return TDOX_Base::LoadFrom_File(FQFilename);
}
