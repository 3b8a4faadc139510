// The file-type icon tables, made at build time by scripts/fileIconTables.ts
// (FileIconTables there).
declare module 'virtual:file-icon-tables' {
  const tables: {
    /** Whole names ("yarn.lock") to icon names. */
    fileNames: Record<string, string>;
    /** Extensions ("pdf", "tar.gz") to icon names. */
    extensions: Record<string, string>;
    /** Icon names to SVG documents. */
    icons: Record<string, string>;
  };
  export default tables;
}
