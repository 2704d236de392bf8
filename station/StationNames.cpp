// The names a station's record goes by: its database as given, connected to and shown, the
// identities of batches and rows, the local time; and the keeper of a claim's lease.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "station/StationStore.h"
#include "station/System.h"

namespace {

QString Quoted(const QString& value) {
  QString text = value;
  text.replace('\\', "\\\\").replace('\'', "\\'");
  return "'" + text + "'";
}

std::string Sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace

// A postgresql:// URI as libpq's "key=value" words, which Qt passes through to libpq.
QString TStationStore::ConnectionWords(const QString& db) {
  if (!db.startsWith("postgresql://") && !db.startsWith("postgres://")) return db;
  QString rest = db.mid(db.indexOf("//") + 2);
  QStringList words;
  auto add = [&words](const QString& key, const QString& encoded) {
    const QString value = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (!value.isEmpty()) words << key + "=" + Quoted(value);
  };
  const qsizetype queryAt = rest.indexOf('?');
  const QString query = queryAt < 0 ? QString() : rest.mid(queryAt + 1);
  rest = rest.left(queryAt < 0 ? rest.size() : queryAt);
  const qsizetype slash = rest.indexOf('/');
  add("dbname", slash < 0 ? QString() : rest.mid(slash + 1));
  QString authority = rest.left(slash < 0 ? rest.size() : slash);
  if (const qsizetype at = authority.lastIndexOf('@'); at >= 0) {
    const QString user = authority.left(at);
    const qsizetype colon = user.indexOf(':');
    add("user", user.left(colon < 0 ? user.size() : colon));
    if (colon >= 0) add("password", user.mid(colon + 1));
    authority = authority.mid(at + 1);
  }
  const qsizetype colon = authority.lastIndexOf(':');
  add("host", authority.left(colon < 0 ? authority.size() : colon));
  if (colon >= 0) add("port", authority.mid(colon + 1));
  for (const QString& item : query.split('&', Qt::SkipEmptyParts))
    add(item.section('=', 0, 0), item.section('=', 1));
  return words.join(' ');
}

bool TStationStore::IsPostgres(const QString& db) {
  return db.startsWith("postgresql://") || db.startsWith("postgres://") || db.contains('=');
}

std::string TStationStore::LocalTime() {
  const QDateTime now = QDateTime::currentDateTime();
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

QString TStationStore::DefaultFile() {
  const QString service = qEnvironmentVariable("STATE_DIRECTORY").section(':', 0, 0);
  if (!service.isEmpty()) return service + "/station.db";
  // As the system writes paths: the station names it at its start.
  return QDir::toNativeSeparators(QString::fromStdString(StateFolder()) + "/station.db");
}

QString TStationStore::Shown(const QString& db) {
  if (!IsPostgres(db)) return db;
  QString shown = db;
  // postgresql://user:secret@host/... and "password=secret" or "password = 'se cret'".
  static const QRegularExpression uri(R"(^(postgres(?:ql)?://[^/@:?]*:)[^/@?]*@)");
  static const QRegularExpression word(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'|[^\s&]*))");
  shown.replace(uri, "\\1***@");
  shown.replace(word, "\\1***");
  return shown;
}

std::string TStationStore::BatchIdentity(const QByteArray& templateText,
                                         const std::vector<TStoreRow>& rows) {
  QByteArray all = QByteArray::fromStdString(Sha256(templateText));
  for (const TStoreRow& row : rows) all += "\n" + QByteArray::fromStdString(row.Identity);
  return Sha256(all);
}

std::string TStationStore::RowIdentity(const QByteArray& templateText, const std::string& label,
                                       std::vector<std::string> values, int occurrence) {
  // A column moved in the table is the same row.
  std::sort(values.begin(), values.end());
  QByteArray all = QByteArray::fromStdString(Sha256(templateText)) + '\0' +
                   QByteArray::fromStdString(label) + '\0' + QByteArray::number(occurrence);
  for (const std::string& value : values) all += '\0' + QByteArray::fromStdString(value);
  return Sha256(all);
}

TLeaseKeeper::TLeaseKeeper(const QString& db, const std::string& station, const TClaim& claim,
                           long long leaseMs) {
  Thread = std::thread([this, db, station, claim, leaseMs] {
    std::unique_ptr<TStationStore> store;  // opened only when a renewal is due
    std::unique_lock<std::mutex> lock(Mutex);
    while (
        !Stop.wait_for(lock, std::chrono::milliseconds(leaseMs / 5), [this] { return Stopping; })) {
      try {
        if (!store) {
          store = std::make_unique<TStationStore>(db, station, claim.Instance);
          store->SetLease(leaseMs);
        }
        store->RenewLease(claim);
      } catch (const std::exception&) {
        store.reset();  // tried again next time
      }
    }
  });
}

TLeaseKeeper::~TLeaseKeeper() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  Stop.notify_one();
  Thread.join();
}
