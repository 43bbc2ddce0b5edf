// SPDX-License-Identifier: MIT
// The floor for `kt517 --once`: a bare Qt Core program that does the same disk work and nothing
// else. It writes the document it is given to a temporary file in the folder, flushes that to
// disk and renames it over the document, as Qt's own safe save does.
//
//   bare_once <document file> <document text>

#include <QCoreApplication>
#include <QSaveFile>

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    QSaveFile document(QString::fromLocal8Bit(argv[1]));
    const QByteArray text(argv[2]);
    if (!document.open(QIODevice::WriteOnly) || document.write(text) != text.size() ||
        !document.commit())
        return 2;
    return 0;
}
