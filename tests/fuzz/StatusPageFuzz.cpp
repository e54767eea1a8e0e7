// Browser requests on the service port: "GET /" and whatever follows, on a
// new connection. Input: [host byte][the request after "GET /"]. The answer
// is checked against a filter written here from the rules, not the
// engine's own.
#include "FuzzWorld.h"

#include "engine/DataCenter.h"
#include "platform/net/TcpServer.h"

using namespace quorifuzz;

namespace {

// The characters after "GET /" (18 at most), cut at the first blank, then
// at the first '*', '?' and '.'.
QByteArray filterOf(const QByteArray& request)
{
    QByteArray f = request.mid(5, 18);
    for (char stop : {' ', '*', '?', '.'})
        if (const qsizetype at = f.indexOf(stop); at >= 0)
            f.truncate(at);
    return f.toUpper();
}

// Text as HTML shows it literally: & first, then <, > and the double quote.
QByteArray escaped(QByteArray text)
{
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptReader in(data, size);
    FuzzWorld& world = FuzzWorld::get();
    world.begin(in.byte());
    const QByteArray request = "GET /" + in.rest();
    quori::net::TcpConnection& conn = world.openExtra(QStringLiteral("127.0.0.21"), 8080);
    world.tcpRead(conn, request);
    if (conn.isOpen())
        Fail("a browser connection stays open after its request");
    const QByteArray answer = conn.captured();

    if (request.contains("HIS_")) {
        // A DTU's own page, unchanged, or nothing.
        if (!answer.isEmpty() && answer != kFleetUserPage)
            Fail("a HIS_ request got something other than a DTU's page");
    } else if (!answer.isEmpty()) {
        if (!answer.startsWith("HTTP/1.1 200 OK\r\n") || !answer.endsWith("</html>\r\n"))
            Fail("the status page is cut");
        // The fleet's host texts hold <, >, & and quotes: none may reach
        // the page raw, each must be there escaped.
        if (answer.contains("<addr") || answer.contains("work <1>") || answer.contains("\"zero\"")
            || answer.contains(" & "))
            Fail("a host text reaches the page as markup");
        const QByteArray filter = filterOf(request);
        for (const auto& c : *world.engine().DtuList) {
            const bool listed = filter.isEmpty() || c->DTUID.toUpper().contains(filter);
            if (answer.contains(">" + c->DTUID + "&nbsp;") != listed)
                Fail("the page lists the wrong DTUs");
            if (listed && !c->AddrText.isEmpty() && !answer.contains(">" + escaped(c->AddrText) + "&nbsp;"))
                Fail("a listed DTU's address is not on the page, escaped");
        }
    } else if (request.size() > 5 && (request.at(5) == ' ' || request.contains(".htm"))) {
        Fail("a page request got no page");
    }
    world.turnLoop();
    world.end();
    return 0;
}
