// Documents the browser tests write: a PDF whose objects follow its catalog and page tree, with the
// cross-reference table a reader needs.

// A PDF of `pages`, each `{ box: [width, height], content, resources }` (content in PDF drawing
// operators; resources optional, naming objects of `shared`). `shared` objects come third on, so
// the first of them is "3 0 R".
export function pdf(pages, shared = []) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '', ...shared];
  const kids = [];
  for (const page of pages) {
    objects.push(`<< /Length ${page.content.length} >>\nstream\n${page.content}\nendstream`);
    const resources = page.resources ? ` /Resources ${page.resources}` : '';
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${page.box[0]} ${page.box[1]}]${resources} /Contents ${objects.length} 0 R >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`;
  let text = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((object, index) => {
    offsets.push(text.length);
    text += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += String(offset).padStart(10, '0') + ' 00000 n \n';
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return text;
}
