#include "queue/status_texts.h"

#include <cerrno>
#include <cstring>

#include "config/text_codec.h"

namespace alinor {
namespace {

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

} // namespace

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
        return u"Fichier non traité : la mémoire ne suffit pas pour le formater.";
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

} // namespace alinor
