#include "db_pg/server_address.h"

#include "db/database_address.h"

#include <QUrl>

namespace quel::db_pg {

using db::IsServerAddress;

namespace {

// The user part of "scheme://user[:password]@host..." (empty without one).
QString userInfo(const QString& address)
{
    const qsizetype start = address.indexOf(QLatin1String("://"));
    if (start < 0)
        return {};
    const qsizetype from = start + 3;
    qsizetype end = address.size();
    for (const QChar stop : { u'/', u'?' }) {
        const qsizetype at = address.indexOf(stop, from);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString authority = address.mid(from, end - from);
    const qsizetype at = authority.lastIndexOf(u'@');
    return at < 0 ? QString() : authority.left(at);
}

bool hasPasswordSetting(const QString& address)
{
    const qsizetype question = address.indexOf(u'?');
    if (question < 0)
        return false;
    const QStringList settings = address.mid(question + 1).split(u'&');
    for (const QString& setting : settings) {
        const QString key = QUrl::fromPercentEncoding(setting.section(u'=', 0, 0).toUtf8());
        if (key.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool ServerAddressHoldsPassword(const QString& address)
{
    // Even an empty password after the colon is refused: the colon shows that a password
    // was meant to be written there.
    return userInfo(address).contains(u':') || hasPasswordSetting(address)
        || address.contains(QLatin1String("password="), Qt::CaseInsensitive);
}

QString serverPasswordRefusedMessage()
{
    return QStringLiteral("数据库地址中不能写密码，目录文件 DB.txt 不保存密码。"
                          "请把密码写在 ~/.pgpass 文件中或放在环境变量 PGPASSWORD 里，"
                          "地址只写成 postgresql://用户@主机:端口/数据库名。");
}

QString ServerAddressProblem(const QString& address)
{
    const QString afterScheme = address.section(QLatin1String("://"), 1);
    if (!IsServerAddress(address) || afterScheme.isEmpty())
        return QStringLiteral("服务器数据库的地址应写成 postgresql://用户@主机:端口/数据库名。");
    if (ServerAddressHoldsPassword(address))
        return serverPasswordRefusedMessage();
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("服务器数据库的地址中不能有空格或换行。");
    }
    return {};
}

} // namespace quel::db_pg
