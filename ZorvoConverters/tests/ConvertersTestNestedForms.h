#pragma once
// PDFs made at test time whose pages draw form XObjects nested `depth`
// deep, each level drawing the next `fan` times: a file of a few kilobytes
// whose page takes fan^depth draws of the innermost form (8 deep, 10 each:
// hours of any reader's time). Its first page holds `text` and no forms,
// so that a conversion shows it reached the pages; the forms are on the
// pages after it. depth 0 makes an ordinary PDF of that one page.

#include <cstdio>
#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

inline std::string NestedFormsPDF(const std::string& text, int depth = 8, int fan = 10, int bombPages = 1)
{
    std::vector<std::string> objects;  // object n is objects[n - 1]
    const auto stream = [](const std::string& dictionary, const std::string& data) {
        return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    const int pages = 1 + (depth > 0 ? bombPages : 0);
    // 1 catalog, 2 page tree, 3 font, 4 the text page, 5 its content,
    // 6 the forms' page content, 7.. the forms (7 the outermost), then the
    // pages of forms.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids = "4 0 R";
    const int firstFormPage = 7 + depth;
    for (int page = 0; page + 1 < pages; ++page)
        kids += " " + std::to_string(firstFormPage + page) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents 5 0 R >>");
    objects.push_back(stream("", "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET"));
    objects.push_back(stream("", "/X Do"));
    for (int level = 0; level < depth; ++level) {
        std::string content;
        if (level + 1 < depth) {
            for (int draw = 0; draw < fan; ++draw)
                content += "q 1 0 0 1 0.1 0.1 cm /X Do Q\n";
        } else {
            for (int draw = 0; draw < fan; ++draw)
                content += "0 0 m 10 10 l S\n";
        }
        std::string resources =
            level + 1 < depth ? "/Resources << /XObject << /X " + std::to_string(8 + level) + " 0 R >> >> " : "";
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + resources, content));
    }
    for (int page = 0; page + 1 < pages; ++page)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X 7 0 R "
                          ">> >> /Contents 6 0 R >>");

    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(file.size());
        file += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
}

} // namespace ZorvoConverters::Testing
