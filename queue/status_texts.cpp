/*
 * Turns job states, error numbers and counts into the French sentences of the status box. The
 * helpers in the unnamed namespace supply the parts, such as the cause behind an errno value or a
 * rounded percentage, and the public functions join them and add the punctuation. Nothing is kept
 * between calls, so their order does not matter. The functions that return a view point to a
 * string literal or, in FilePart, into the caller's path.
 */
#include "queue/status_texts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "config/text_codec.h"

namespace alinor {
namespace {

// Names three encodings only; any other value gives "inconnu", so another encoding that is refused
// needs its own case here.
std::u16string_view FormatNameFr(TextFormat format) {
    switch (format) {
    case TextFormat::Utf16Be:
        return u"UTF-16 gros-boutiste";
    case TextFormat::Utf32Le:
        return u"UTF-32 petit-boutiste";
    case TextFormat::Utf32Be:
        return u"UTF-32 gros-boutiste";
    default:
        return u"inconnu";
    }
}

// These clauses have no capital and no full stop because WithCause puts them in parentheses inside
// a sentence. An unlisted number stays visible: 99 gives "erreur système 99".
std::u16string ErrorTextFr(int error) {
    switch (error) {
    case ENOSPC:
        return u"le disque est plein";
    case EFBIG:
        return u"le fichier dépasse la taille permise";
    case EDQUOT:
        return u"le quota du disque est dépassé";
    case EACCES:
    case EPERM:
        return u"accès refusé";
    case EROFS:
        return u"le support est en lecture seule";
    case ENOENT:
        return u"le fichier ou son dossier n'existe pas";
    case ENOTDIR:
        return u"un élément du chemin n'est pas un dossier";
    case EISDIR:
        return u"un dossier porte ce nom";
    case EXDEV:
        return u"les deux fichiers sont sur des systèmes de fichiers différents";
    case EIO:
        return u"erreur d'entrée-sortie";
    case ENAMETOOLONG:
        return u"le nom est trop long";
    case ELOOP:
        return u"trop de liens symboliques";
    case EBUSY:
    case ETXTBSY:
        return u"le fichier est occupé";
    case EMLINK:
        return u"trop de liens";
    default:
        return u"erreur système " + FromUtf8(std::to_string(error));
    }
}

std::u16string WithCause(std::u16string_view text, int error) {
    return std::u16string(text) + u" (" + ErrorTextFr(error) + u")";
}

std::u16string Decimal(long long value) {
    return FromUtf8(std::to_string(value));
}

// Rounded to the nearest whole number, an exact half to the even neighbour.
long long Percentage(float share) {
    // In the default rounding mode 0.125 gives 12.5 and then 12, while 0.375 gives 37.5 and then
    // 38.
    double percent = std::nearbyint(static_cast<double>(share) * 100.0);
    // Converting a double beyond the range of long long is undefined, so huge and infinite shares
    // are cut first. The clamp would let a NaN through; AppendPhase returns before calling with
    // one.
    return static_cast<long long>(std::clamp(percent, -1e15, 1e15));
}

// A phase that has not begun gets no line. Once there is a problem, only finished phases keep
// theirs: shares of 1, 0.4 and 0 then leave the reading line alone.
void AppendPhase(std::u16string& text, std::u16string_view label, float share,
                 const JobProblem& problem) {
    // A share that is not a number fails both comparisons.
    if (!(share > 0.0f) || (problem.Any() && share != 1.0f))
        return;
    text += label;
    text += Decimal(Percentage(share));
    text += u'%';
}

void AppendProblem(std::u16string& text, const JobProblem& problem, std::int32_t elapsedSeconds) {
    // Cancelling comes first: it hides an indentation problem that is set as well, and the
    // countdown below is then left out.
    if (problem.Cancelled)
        text += u"\nTraitement du fichier annulé.";
    else if (problem.Indent.What == IndentProblem::Kind::UnbalancedEnd)
        text += u"\nProblème d'indentation non nulle à la fin du code.";
    else if (problem.Indent.What == IndentProblem::Kind::BelowZero)
        text += u"\nProblème d'indentation négative à la ligne " +
                Decimal(static_cast<long long>(problem.Indent.Line)) + u".";
    if (!problem.Cancelled) {
        text += u"\nVous avez ";
        // Widened before subtracting, so no elapsed value can overflow; 12 seconds elapsed leave
        // 18.
        text += Decimal(CountdownSeconds - static_cast<long long>(elapsedSeconds));
        text += u"s pour annuler le traitement du fichier.";
    }
}

// Why a folder or an entry of it cannot be examined.
std::u16string FolderErrorTextFr(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return u"accès refusé";
    case ENAMETOOLONG:
        return u"son chemin est trop long";
    case ELOOP:
        return u"trop de liens symboliques";
    case EIO:
        return u"erreur d'entrée-sortie";
    default:
        return u"erreur " + Decimal(error);
    }
}

// "un fichier non traité", "2 fichiers non traités".
std::u16string Counted(std::size_t count, std::u16string_view one, std::u16string_view many) {
    // The singular text brings its own number word; other counts are written in digits before the
    // plural.
    if (count == 1)
        return std::u16string(one);
    return Decimal(static_cast<long long>(count)) + u" " + std::u16string(many);
}

} // namespace

// The result is a view into path and lives no longer than its characters. "src/a.pb" gives "a.pb",
// a path without separator comes back whole, and one ending with a separator gives an empty view.
std::u16string_view FilePart(std::u16string_view path) {
    std::size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos)
        return path;
    return path.substr(separator + 1);
}

// For "src/a.pb" with shares 1, 0.5 and 0 and no problem, the text has three lines: the quoted
// name, "Lecture : 100%" and "Indentation : 50%".
std::u16string ProgressText(std::u16string_view path, float readFraction, float indentFraction,
                            float formatFraction, const JobProblem& problem,
                            std::int32_t elapsedSeconds) {
    std::u16string text = u"\"";
    text += FilePart(path);
    text += u'"';
    AppendPhase(text, u"\nLecture : ", readFraction, problem);
    AppendPhase(text, u"\nIndentation : ", indentFraction, problem);
    AppendPhase(text, u"\nFormatage : ", formatFraction, problem);
    if (problem.Any())
        AppendProblem(text, problem, elapsedSeconds);
    return text;
}

std::u16string AboutFile(std::u16string_view path, std::u16string_view sentence) {
    return u"\"" + std::u16string(FilePart(path)) + u"\"\n" + std::u16string(sentence);
}

std::u16string QuotedName(const std::filesystem::path& path) {
    // A path ending with a separator has an empty filename(): "t/sub/" falls back to its parent
    // "t/sub" and gives "sub".
    std::filesystem::path name =
        path.filename().empty() ? path.parent_path().filename() : path.filename();
    // The root "/" has no last name even then and is shown whole.
    return u"\"" + FromUtf8((name.empty() ? path : name).native()) + u"\"";
}

std::u16string AboutEntry(const std::filesystem::path& path, std::u16string_view sentence) {
    return QuotedName(path) + u"\n" + std::u16string(sentence);
}

// Gives a clause that callers put after a colon; format matters for Encoding only.
std::u16string RefusalTextFr(RefusalReason reason, TextFormat format) {
    switch (reason) {
    case RefusalReason::None:
        return {};
    case RefusalReason::Encoding:
        return u"son codage " + std::u16string(FormatNameFr(format)) + u" n'est pas pris en charge";
    case RefusalReason::NulUnit:
        return u"il contient un caractère nul";
    case RefusalReason::OddTrailingByte:
        return u"il se termine par un octet isolé";
    case RefusalReason::IndentTooDeep:
        return u"son indentation est trop profonde pour être écrite";
    case RefusalReason::CheckFailed:
        return u"le texte formaté diffère de l'original ailleurs que dans les espaces";
    case RefusalReason::MarkAtStart:
        return u"sans son indentation, il commencerait comme une marque de codage";
    case RefusalReason::LineTooLong:
        return u"une de ses lignes dépasse 16 777 216 caractères";
    }
    return {};
}

// Statuses that set clause are completed by the common end: NotWritable with EACCES gives head,
// then "il ne peut pas être écrit (accès refusé)" and a full stop. Those whose sentence does not
// fit behind head return at once and skip the note on a left-over backup.
std::u16string ReplaceFailureTextFr(const ReplaceResult& result) {
    std::u16string_view head = u"Impossible de remplacer le fichier : ";
    std::u16string clause;
    switch (result.Status) {
    case ReplaceStatus::Replaced:
        return u"Fichier remplacé.";
    case ReplaceStatus::SourceMissing:
        clause = WithCause(u"il ne peut plus être lu", result.Error);
        break;
    case ReplaceStatus::NotRegularFile:
        clause = u"ce n'est pas un fichier ordinaire";
        break;
    case ReplaceStatus::ReadOnlySource:
        clause = u"il est en lecture seule";
        break;
    case ReplaceStatus::NotWritable:
        clause = WithCause(u"il ne peut pas être écrit", result.Error);
        break;
    case ReplaceStatus::HardLinked:
        return u"Fichier non remplacé : il a plusieurs liens physiques, le remplacer séparerait "
               u"ses noms.";
    case ReplaceStatus::SourceChanged:
        return u"Fichier non remplacé : il a été modifié pendant son formatage.";
    case ReplaceStatus::OutOfMemory:
        return std::u16string(OutOfMemoryTextFr());
    case ReplaceStatus::Interrupted:
        clause = u"le traitement a été interrompu";
        break;
    case ReplaceStatus::TempFailed:
        clause = WithCause(u"le fichier temporaire ne peut pas être écrit", result.Error);
        break;
    case ReplaceStatus::BackupIsFolder:
        clause = u"un dossier porte le nom de sa copie de sauvegarde (.bak)";
        break;
    case ReplaceStatus::BackupFailed:
        clause = WithCause(u"sa copie de sauvegarde (.bak) ne peut pas être faite", result.Error);
        break;
    case ReplaceStatus::RenameFailed:
        clause = WithCause(u"le texte formaté ne peut pas prendre son nom", result.Error);
        break;
    // Here the file did get its new text, so head, which says that replacing was impossible, must
    // not precede it.
    case ReplaceStatus::BackupNotPlaced:
        return u"Le fichier a été formaté, mais sa copie de sauvegarde est restée sous le nom \"" +
               FromUtf8(result.BackupLeftover.filename().native()) + u"\".";
    }
    std::u16string text = std::u16string(head) + clause + u".";
    if (!result.BackupLeftover.empty())
        text += u" Sa copie de sauvegarde précédente est restée sous le nom \"" +
                FromUtf8(result.BackupLeftover.filename().native()) + u"\".";
    return text;
}

std::u16string RefusedFileTextFr(RefusalReason reason, TextFormat format) {
    // The reason must not be None, whose empty clause would leave nothing after the colon.
    std::u16string why = RefusalTextFr(reason, format);
    // Depth and line length are limits of the formatting, not obstacles to writing the same bytes
    // back, so the remark about an identical rewrite is left out for them.
    if (reason == RefusalReason::IndentTooDeep || reason == RefusalReason::LineTooLong)
        return u"Fichier non traité : " + why + u".";
    return u"Fichier non traité : " + why + u", Alinor ne pourrait pas le réécrire à l'identique.";
}

std::u16string CheckFailedTextFr(std::size_t line) {
    std::u16string where =
        line > 0 ? u", à la ligne " + Decimal(static_cast<long long>(line)) : u"";
    return u"Fichier non remplacé : le texte formaté diffère de l'original ailleurs que dans les "
           u"espaces" +
           where + u".";
}

// Returns a view of a literal, so the call itself allocates nothing when memory is already short.
std::u16string_view OutOfMemoryTextFr() {
    return u"Fichier non traité : la mémoire ne suffit pas pour le formater.";
}

// rootName is used for LinkOutside only and inserted as given, without quotes added; error is used
// for the other two.
std::u16string PassedOverTextFr(PassedOver what, int error, std::u16string_view rootName) {
    switch (what) {
    case PassedOver::FolderNotListed:
        return u"Dossier non parcouru : " + FolderErrorTextFr(error) + u".";
    case PassedOver::EntryNotExamined:
        return u"Élément non traité : " + FolderErrorTextFr(error) + u".";
    case PassedOver::LinkOutside:
        return u"Lien non suivi : il mène hors du dossier " + std::u16string(rootName) + u".";
    }
    return {};
}

std::u16string_view RunNotStartedTextFr() {
    return u"Le traitement n'a pas pu démarrer.";
}

std::u16string RunEndTextFr(std::size_t notFormatted, std::size_t passedOver,
                            std::u16string_view lastReason) {
    std::u16string text = u"Traitement terminé";
    // Without a reason the counts go too, because both forms below end by introducing one.
    if ((notFormatted == 0 && passedOver == 0) || lastReason.empty())
        return text;
    std::u16string counts;
    if (notFormatted > 0)
        counts = Counted(notFormatted, u"un fichier non traité", u"fichiers non traités");
    if (passedOver > 0)
        counts += (counts.empty() ? u"" : u", ") +
                  Counted(passedOver, u"un élément ignoré", u"éléments ignorés");
    // A single trouble owns the reason; with more, the text says that it belongs to the last.
    // Counts of 2 and 1 give "Traitement terminé, 2 fichiers non traités, un élément ignoré ; le
    // dernier :" and the reason on the next line.
    if (notFormatted + passedOver == 1)
        return text + u", " + counts + u" :\n" + std::u16string(lastReason);
    return text + u", " + counts + u" ; le dernier :\n" + std::u16string(lastReason);
}

} // namespace alinor
