#include "output/document_printer.h"

#include "core/error.h"
#include "output/pdf_writer.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include "output/libcups_on_demand.h"

namespace tarvena {

namespace {

constexpr int kResolution = 1200;        // dots per inch of the PDF's drawing
constexpr int kConnectTimeoutMs = 30000; // to reach the print server
constexpr double kAnswerTimeoutS = 60;   // for each of its answers
constexpr qint64 kChunk = 64 * 1024;

QString writeFailure(const QString& path) {
    return QStringLiteral("Не удалось записать файл:\n%1").arg(QDir::toNativeSeparators(path));
}

int giveUp(http_t*, void*) {
    return 0; // an answer late past the timeout ends the exchange
}

// One job on a CUPS queue: its own connection to the server, the pages in a
// temporary PDF file, handed over on submit().
class CupsJob : public PrintJob {
public:
    CupsJob(const QString& printerName, int copies, const QString& title)
        : printerName_(printerName), copies_(qMax(1, copies)), title_(title) {
        const QString shown = printerName.isEmpty() ? QStringLiteral("по умолчанию") : printerName;
        h_.http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               kConnectTimeoutMs, nullptr);
        if (!h_.http)
            throw Error(QStringLiteral("Нет связи с сервером печати: задание для принтера «%1» не передано.")
                            .arg(shown));
        httpSetTimeout(h_.http, kAnswerTimeoutS, giveUp, nullptr);
        const QByteArray name = printerName.toUtf8();
        h_.dest = cupsGetNamedDest(h_.http, printerName.isEmpty() ? nullptr : name.constData(), nullptr);
        if (!h_.dest) {
            const ipp_status_t status = cupsLastError();
            if (status != IPP_STATUS_OK && status != IPP_STATUS_ERROR_NOT_FOUND)
                throw Error(printServerRefusal(status, shown));
            throw Error(printerName.isEmpty() ? QStringLiteral("В системе не задан принтер по умолчанию.")
                                              : printServerRefusal(IPP_STATUS_ERROR_NOT_FOUND, printerName));
        }
        printerName_ = QString::fromUtf8(h_.dest->name);
        if (!file_.open())
            throw Error(QStringLiteral("Не удалось создать временный файл задания печати в папке %1.")
                            .arg(QDir::toNativeSeparators(QDir::tempPath())));
        pages_ = std::make_unique<PdfPages>(file_, title);
    }

    void addPage(const Document& document) override {
        pages_->add(document,
                    QStringLiteral("Не удалось подготовить страницу для принтера «%1».").arg(printerName_));
    }

    JobReceipt submit() override {
        const QString notReady =
            QStringLiteral("Не удалось подготовить задание для принтера «%1».").arg(printerName_);
        if (pages_->count() == 0 || !pages_->finish() || !file_.flush() || !file_.seek(0))
            throw Error(notReady);
        if (!h_.info)
            h_.info = cupsCopyDestInfo(h_.http, h_.dest);
        if (!h_.info)
            throw Error(printServerRefusal(cupsLastError(), printerName_));

        cups_option_t* options = nullptr;
        const int optionCount = cupsAddOption("copies", QByteArray::number(copies_).constData(), 0, &options);
        const QByteArray title = title_.toUtf8();
        int jobId = 0;
        const ipp_status_t created =
            cupsCreateDestJob(h_.http, h_.dest, h_.info, &jobId, title.constData(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        if (created >= IPP_STATUS_REDIRECTION_OTHER_SITE || jobId <= 0)
            throw Error(printServerRefusal(
                created >= IPP_STATUS_REDIRECTION_OTHER_SITE ? created : cupsLastError(), printerName_));

        // From here on a failure cancels the job, so that no part of it prints.
        const auto fail = [&](ipp_status_t status) {
            cupsCancelDestJob(h_.http, h_.dest, jobId);
            return Error(printServerRefusal(status, printerName_));
        };
        if (cupsStartDestDocument(h_.http, h_.dest, h_.info, jobId, title.constData(), CUPS_FORMAT_PDF, 0,
                                  nullptr, 1) != HTTP_STATUS_CONTINUE)
            throw fail(cupsLastError());
        while (!file_.atEnd()) {
            const QByteArray chunk = file_.read(kChunk);
            if (chunk.isEmpty()) {
                cupsCancelDestJob(h_.http, h_.dest, jobId);
                throw Error(notReady);
            }
            if (cupsWriteRequestData(h_.http, chunk.constData(), size_t(chunk.size())) !=
                HTTP_STATUS_CONTINUE) {
                cupsFinishDestDocument(h_.http, h_.dest, h_.info); // reads the server's answer, if any
                throw fail(cupsLastError() == IPP_STATUS_OK ? IPP_STATUS_ERROR_SERVICE_UNAVAILABLE
                                                            : cupsLastError());
            }
        }
        const ipp_status_t finished = cupsFinishDestDocument(h_.http, h_.dest, h_.info);
        if (finished >= IPP_STATUS_REDIRECTION_OTHER_SITE)
            throw fail(finished);

        JobReceipt receipt;
        receipt.printerName = printerName_;
        receipt.jobId = jobId;
        // A stopped printer keeps the job it accepted; say so to the caller.
        const QByteArray name = printerName_.toUtf8();
        if (cups_dest_t* now = cupsGetNamedDest(h_.http, name.constData(), nullptr)) {
            const char* state = cupsGetOption("printer-state", now->num_options, now->options);
            receipt.held = state && qstrcmp(state, "5") == 0;
            cupsFreeDests(1, now);
        }
        qCInfo(lcPrint).noquote() << QStringLiteral("задание печати %1 принято принтером %2: копий %3%4")
                                         .arg(jobId)
                                         .arg(printerName_)
                                         .arg(copies_)
                                         .arg(receipt.held ? QStringLiteral(", принтер остановлен")
                                                           : QString());
        return receipt;
    }

private:
    // Freed however the job ends, also when the constructor throws.
    struct Handles {
        http_t* http = nullptr;
        cups_dest_t* dest = nullptr;
        cups_dinfo_t* info = nullptr;
        Handles() = default;
        Handles(const Handles&) = delete;
        Handles& operator=(const Handles&) = delete;
        ~Handles() {
            if (info)
                cupsFreeDestInfo(info);
            if (dest)
                cupsFreeDests(1, dest);
            if (http)
                httpClose(http);
        }
    };

    Handles h_;
    QString printerName_;
    int copies_;
    QString title_;
    QTemporaryFile file_;
    std::unique_ptr<PdfPages> pages_;
};

} // namespace

QString printServerRefusal(int code, const QString& printer) {
    const auto said = [&](const char* what, const char* todo) {
        return QStringLiteral("%1\nЧто делать: %2")
            .arg(QString::fromUtf8(what).arg(printer), QString::fromUtf8(todo));
    };
    switch (ipp_status_t(code)) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("Принтер «%1» не принимает задания: прием заданий для него закрыт на сервере "
                              "печати.")
            .arg(printer);
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("Принтер «%1» не найден.").arg(printer);
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return QStringLiteral("Сервер печати не разрешает печатать на принтере «%1».").arg(printer);
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("Принтер «%1» не принимает документы PDF.").arg(printer);
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
        return QStringLiteral("Сервер печати недоступен: задание для принтера «%1» не передано.")
            .arg(printer);
    case IPP_STATUS_ERROR_INTERNAL:
        return said("Сервер печати прервал задание для принтера «%1»: на нём произошла внутренняя ошибка или "
                    "оборвалась связь с ним. Задание отменено, ничего из него не напечатано.",
                    "проверьте, что служба печати CUPS работает (при необходимости перезапустите её: "
                    "sudo systemctl restart cups), и напечатайте снова.");
    case IPP_STATUS_ERROR_DEVICE:
        return said("Принтер «%1» сообщил серверу печати о неисправности (нет связи с принтером, нет бумаги "
                    "или она застряла).",
                    "проверьте, что принтер включён и подключён и в нём есть бумага, и напечатайте снова.");
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_TIMEOUT:
        return said("Сервер печати временно не смог принять задание для принтера «%1».",
                    "подождите минуту и напечатайте снова.");
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        return said("Принтер «%1» выключен на сервере печати.",
                    "включите его (cupsenable или настройки принтеров) или выберите другой принтер.");
    case IPP_STATUS_ERROR_GONE:
        return said("Принтер «%1» удалён с сервера печати.", "выберите другой принтер.");
    case IPP_STATUS_ERROR_JOB_CANCELED:
        return said("Задание для принтера «%1» отменено на сервере печати.",
                    "если поручения нужны на бумаге, напечатайте их снова.");
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
        return said("У сервера печати слишком много заданий для принтера «%1».",
                    "дождитесь, пока напечатаются другие задания, и напечатайте снова.");
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
        return said("Задание слишком велико для сервера печати принтера «%1».",
                    "напечатайте поручения частями, выбрав их по датам.");
    case IPP_STATUS_ERROR_BAD_REQUEST:
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_CONFLICTING:
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR:
    case IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED:
        return said("Сервер печати не может выполнить задание на принтере «%1» с его настройками.",
                    "проверьте настройки принтера на сервере печати (драйвер, размер бумаги) или выберите "
                    "другой принтер.");
    default:
        return QStringLiteral("Сервер печати не принял задание для принтера «%1».\nЧто делать: напечатайте "
                              "снова; если ошибка повторяется, сообщите администратору код ответа сервера "
                              "печати: 0x%2.")
            .arg(printer)
            .arg(code, 4, 16, QLatin1Char('0'));
    }
}

JobReceipt printDocument(DocumentPrinter& printer, const Document& document, const QString& printerName,
                         int copies, const QString& title) {
    const std::unique_ptr<PrintJob> job = printer.startJob(printerName, copies, title);
    job->addPage(document);
    return job->submit();
}

// The pages go through the engine's own PDF writer when the template is all
// lines, rectangles and captions (the supplied forms are), else through Qt's
// PDF writer, which draws any SVG.
struct PdfPages::Parts {
    Parts(QIODevice& device, const QString& title) : device(device), title(title) {}
    QIODevice& device;
    QString title;

    std::unique_ptr<PdfWriter> own;
    // The template's part of every page, made once for the documents of one template.
    std::unique_ptr<Document> form;
    int formNumber = -1;
    PageDrawing values;

    std::unique_ptr<QPdfWriter> qt;
    QPainter painter;
};

PdfPages::PdfPages(QIODevice& device, const QString& title)
    : parts_(std::make_unique<Parts>(device, title)) {}

PdfPages::~PdfPages() {
    if (parts_->painter.isActive())
        parts_->painter.end();
}

void PdfPages::add(const Document& document, const QString& failure) {
    document.checkDrawable();
    Parts& p = *parts_;
    if (count_ == 0) {
        if (document.drawsTemplateItself()) {
            p.own = std::make_unique<PdfWriter>(p.device, p.title, QStringLiteral("ТАРВЕНА"));
        } else {
            p.qt = std::make_unique<QPdfWriter>(&p.device);
            p.qt->setResolution(kResolution);
            p.qt->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
            p.qt->setTitle(p.title);
            p.qt->setCreator(QStringLiteral("ТАРВЕНА"));
            if (!p.painter.begin(p.qt.get()))
                throw Error(failure);
        }
    }
    if (p.own) {
        // One job's pages come from one kind of template: its first page chose the writer.
        if (!document.drawsTemplateItself())
            throw Error(failure);
        if (!p.form || p.form->templateIdentity() != document.templateIdentity()) {
            p.form = std::make_unique<Document>(document);
            p.formNumber = p.own->addForm(p.own->content(document.templateDrawing(), document.faces()));
        }
        p.values.clear();
        document.layOutValues(p.values);
        const QByteArray values = p.own->content(p.values, document.faces());
        if (!p.own->addPage(values, p.formNumber))
            throw Error(failure);
    } else {
        if (count_ > 0 && !p.qt->newPage())
            throw Error(failure);
        // With no margins the painter's rectangle is the whole sheet.
        document.render(p.painter, QRectF(0, 0, p.qt->width(), p.qt->height()));
    }
    ++count_;
}

bool PdfPages::finish() {
    if (count_ == 0)
        return false;
    if (parts_->own)
        return parts_->own->finish();
    return parts_->painter.isActive() && parts_->painter.end();
}

std::unique_ptr<PrintJob> CupsDocumentPrinter::startJob(const QString& printerName, int copies,
                                                        const QString& title) {
    return std::make_unique<CupsJob>(printerName, copies, title);
}

void CupsDocumentPrinter::savePdf(const Document& document, const QString& path) {
    const QString failure = writeFailure(path);
    if (path.isEmpty() || QFileInfo(path).isDir())
        throw Error(failure);
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(failure);
    bool complete = false;
    {
        PdfPages pages(file, QStringLiteral("Платежное поручение"));
        pages.add(document, failure);
        complete = pages.finish();
    }
    if (!complete || !file.commit())
        throw Error(failure);
}

} // namespace tarvena
