// The date and time text forms: every value writes a text that reads back as
// that value, and every text that reads writes a text that reads the same.
#include "FuzzSupport.h"

#include "dataobject/Zyph_DateTime.h"
#include "library/Data_iTunesLibrary.h"
#include "library/PListReader.h"

#include <cmath>

namespace {

// No text ever reads as this.
constexpr TDateTime kNone = -1.0e9;

// Which parts of a value a form writes: Date keeps year, month and day, Time keeps hour, minute
// and second, Both keeps all of them.
enum class TPart { Date, Time, Both };

// Read is given the text and a value to return when the text does not read; passing kNone tells a
// failed read apart from every real value.
struct TForm
{
    const char* Name;
    QString (*Write)(TDateTime);
    TDateTime (*Read)(const QString&, TDateTime);
    TPart Part;
    bool Milliseconds;
};

// Only DateTimeZ and TimeZ keep milliseconds; every other form is compared with milliseconds
// zeroed.
const TForm kForms[] = {
    {"DateTime", TDateTimeTool::DateTime_ToString, TDateTimeTool::DateTime_FromString, TPart::Both, false},
    {"Date", TDateTimeTool::Date_ToString, TDateTimeTool::Date_FromString, TPart::Date, false},
    {"Time", TDateTimeTool::Time_ToString, TDateTimeTool::Time_FromString, TPart::Time, false},
    {"DateTimeZ", TDateTimeTool::DateTimeZ_ToString, TDateTimeTool::DateTimeZ_FromString, TPart::Both, true},
    {"DateZ", TDateTimeTool::DateZ_ToString, TDateTimeTool::DateZ_FromString, TPart::Date, false},
    {"TimeZ", TDateTimeTool::TimeZ_ToString, TDateTimeTool::TimeZ_FromString, TPart::Time, true},
};

// The parts a form keeps of a value.
TDateTimeParts Kept(const TDateTimeParts& AParts, const TForm& AForm)
{
    // Parts a form drops keep the TDateTimeParts defaults on both sides of the comparison, so they
    // never cause a mismatch.
    TDateTimeParts kept;
    if (AForm.Part != TPart::Time) {
        kept.Year = AParts.Year;
        kept.Month = AParts.Month;
        kept.Day = AParts.Day;
    }
    if (AForm.Part != TPart::Date) {
        kept.Hour = AParts.Hour;
        kept.Minute = AParts.Minute;
        kept.Second = AParts.Second;
        // For example 12:34:56.789 written through Time is compared as 12:34:56.000.
        kept.MilliSecond = AForm.Milliseconds ? AParts.MilliSecond : 0;
    }
    return kept;
}

QString Show(const TDateTimeParts& A)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", A.Year, A.Month, A.Day, A.Hour, A.Minute, A.Second, A.MilliSecond);
}

bool Same(const TDateTimeParts& A, const TDateTimeParts& B)
{
    // Comparing the fixed-width text compares every field, milliseconds included.
    return Show(A) == Show(B);
}

// Writes the value and reads the text back: the form's parts must survive.
void CheckWritten(TDateTime AValue, const TForm& AForm)
{
    const TDateTimeParts want = Kept(DateTimeUtil::Decode(AValue), AForm);
    const QString text = AForm.Write(AValue);
    const TDateTime back = AForm.Read(text, kNone);
    FUZZ_CHECK(back != kNone, QStringLiteral("%1 does not read its own text '%2'").arg(QLatin1String(AForm.Name), text));
    const TDateTimeParts got = Kept(DateTimeUtil::Decode(back), AForm);
    FUZZ_CHECK(Same(got, want), QStringLiteral("%1 of '%2'").arg(QLatin1String(AForm.Name), text), Show(want), Show(got));
}

TDateTimeParts PartsFrom(FuzzSupport::TInput& AInput)
{
    TDateTimeParts p;
    // Two bytes make a number from 0 to 65535, reduced to a year from 1 to 9999: bytes 0x27 0x10
    // give 10000 % 9999 = 1, so year 2.
    p.Year = 1 + int((AInput.Byte() << 8 | AInput.Byte()) % 9999);
    p.Month = 1 + AInput.Byte() % 12;
    // Day runs to 31 in every month; only parts that TryEncodeDateTime accepts go on to the checks
    // below.
    p.Day = 1 + AInput.Byte() % 31;
    p.Hour = AInput.Byte() % 24;
    p.Minute = AInput.Byte() % 60;
    p.Second = AInput.Byte() % 60;
    p.MilliSecond = int((AInput.Byte() << 8 | AInput.Byte()) % 1000);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    FuzzSupport::TInput input(AData, ASize);

    // A value made of parts, through every form.
    const TDateTimeParts parts = PartsFrom(input);
    // When the parts do not encode, the rest of the input is still used by the text checks further
    // down.
    if (const auto value = DateTimeUtil::TryEncodeDateTime(parts)) {
        FUZZ_CHECK(Same(DateTimeUtil::Decode(*value), parts), "Decode is not the inverse of encoding", Show(parts),
                   Show(DateTimeUtil::Decode(*value)));
        for (const TForm& form : kForms)
            CheckWritten(*value, form);
        // The iTunes timestamp and the property-list date are compared at whole seconds, so the
        // value is encoded again with milliseconds zeroed.
        TDateTimeParts seconds = parts;
        seconds.MilliSecond = 0;
        const TDateTime whole = *DateTimeUtil::TryEncodeDateTime(seconds);
        const QString stamp = TiTunesLibrary_DateTimeHelper::ToString(whole);
        const auto stampBack = TiTunesLibrary_DateTimeHelper::TryFromString(stamp);
        FUZZ_CHECK(stampBack && Same(DateTimeUtil::Decode(*stampBack), seconds), QStringLiteral("timestamp '%1'").arg(stamp));
        // The property-list form is the timestamp with each '_' turned into 'T' and a 'Z'
        // appended.
        const QString plist = QString(stamp).replace(u'_', u'T') + u'Z';
        const auto plistBack = PListReader::PListDate_to_DateTime(plist.toStdString());
        FUZZ_CHECK(plistBack && Same(DateTimeUtil::Decode(*plistBack), seconds), QStringLiteral("property-list date '%1'").arg(plist));
    }

    // Any text: what reads writes a text that reads the same.
    const QByteArray bytes = input.Rest();
    // Invalid UTF-8 arrives as replacement characters here, while the property-list reader below
    // is given the raw bytes.
    const QString text = QString::fromUtf8(bytes);
    for (const TForm& form : kForms) {
        const TDateTime value = form.Read(text, kNone);
        if (value == kNone)
            continue;
        FUZZ_CHECK(std::isfinite(value), QStringLiteral("%1 read '%2' as no number").arg(QLatin1String(form.Name), text));
        // Whatever a form reads from arbitrary text must then survive being written and read again
        // in that same form.
        CheckWritten(value, form);
    }
    if (const auto stamp = TiTunesLibrary_DateTimeHelper::TryFromString(text)) {
        const QString written = TiTunesLibrary_DateTimeHelper::ToString(*stamp);
        const auto back = TiTunesLibrary_DateTimeHelper::TryFromString(written);
        // Here the timestamp must come back as exactly the same value, not only the same parts.
        FUZZ_CHECK(back && *back == *stamp, QStringLiteral("timestamp '%1' written as '%2'").arg(text, written));
    }
    // The raw bytes are only checked to give a finite number; no round trip is asked of this form.
    if (const auto date = PListReader::PListDate_to_DateTime(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        FUZZ_CHECK(std::isfinite(*date), "property-list date is no number");
    return 0;
}
