import { describe, expect, it } from 'vitest'
import type { Payload } from '../../core/envelope'
import { createBackend, demoSigner, wbState } from '../../demo'
import { checkShop, cleanError, deleteShop, expiryText, innProblem, listShops, saveShop, sellerLine, tokenProblem, type Ask } from './wbShops'

const TOKEN = 'eyJhbGciOiJFUzI1NiJ9.eyJzaWQiOiI1MDAxIiwibmFtZSI6ItCY0J8g0JrQvtC30LvQvtCy0LAiLCJtYXJrIjoiS296In0.c2lnbmF0dXJl'

/** The signed-in account's requests answered by the in-memory backend, with what was sent. */
function seller(userId = 'u-anna') {
  const backend = createBackend({ sign: demoSigner })
  const identity = backend.authenticate(backend.openSession(userId).token)
  if ('error' in identity) throw new Error(identity.error)
  const conn = backend.attach(identity, () => {})
  const sent: Array<{ c: string; p: Payload; timeoutMs: number }> = []
  const ask: Ask = async (c, p, timeoutMs) => {
    sent.push({ c, p, timeoutMs })
    return backend.handle(conn, c, p)[0]!.p
  }
  return { backend, ask, sent }
}

describe('the shop form’s checks', () => {
  it.each<[string, string | null]>([
    ['', 'Вставьте токен Wildberries'],
    ['   ', 'Вставьте токен Wildberries'],
    ['aaa.bbb\n.ccc', 'В токене не должно быть пробелов и переносов строк'],
    ['aaa.b bb.ccc', 'В токене не должно быть пробелов и переносов строк'],
    ['aaa.bbb', 'Это не похоже на токен Wildberries: в токене три части через точку'],
    ['aaa..ccc', 'Это не похоже на токен Wildberries: в токене три части через точку'],
    [' aaa.bbb.ccc\n', null],
  ])('token %j → %s', (token, problem) => {
    expect(tokenProblem(token)).toBe(problem)
  })

  it.each<[string, string | null]>([
    ['', null],
    ['77 0123 4567', null],
    ['771234567890', null],
    ['77012345б7', 'ИНН состоит только из цифр'],
    ['770123456', 'В ИНН 10 цифр у организации или 12 у предпринимателя'],
    ['77012345678', 'В ИНН 10 цифр у организации или 12 у предпринимателя'],
  ])('INN %j → %s', (inn, problem) => {
    expect(innProblem(inn)).toBe(problem)
  })

  it.each(['save', 'check'])('%s: a token with a line break is refused and no request is sent', async (what) => {
    const { ask, sent } = seller()
    const token = `${TOKEN.slice(0, 20)}\n${TOKEN.slice(20)}`
    const result = what === 'save' ? await saveShop(ask, { title: '', token, inn: '' }) : await checkShop(ask, { token }, Date.now())
    expect(result).toEqual({ ok: false, text: 'В токене не должно быть пробелов и переносов строк' })
    expect(sent).toEqual([])
  })
})

describe('the shops of the account', () => {
  it('saving a token adds the shop with the form’s title and INN; the list shows it', async () => {
    const { ask, sent } = seller()
    const saved = await saveShop(ask, { title: '  Козловский  ', token: ` ${TOKEN} `, inn: '77 0123 4567', organizationId: 'org-1', organizationName: 'ООО «Козлов»' })
    expect(saved).toEqual({ ok: true, text: 'Магазин сохранен, токен проверен' })
    expect(sent[0]).toEqual({
      c: 'wbCredentialsSave',
      p: { token: TOKEN, title: 'Козловский', inn: '7701234567', organizationId: 'org-1', organizationName: 'ООО «Козлов»' },
      timeoutMs: 45_000,
    })
    const listed = await listShops(ask)
    expect('shops' in listed && listed.shops.map((s) => [s.sellerId, s.title, s.sellerName, s.tradeMark])).toContainEqual(['5001', 'Козловский', 'ИП Козлова', 'Koz'])
  })

  it('an untitled save leaves the title out; a sandbox token saves with its warning', async () => {
    const { ask, sent } = seller()
    const sandbox = `h.${btoa(JSON.stringify({ sid: '6001', sandbox: true })).replace(/=+$/, '')}.s`
    expect(await saveShop(ask, { title: ' ', token: sandbox, inn: '' })).toEqual({ ok: true, text: 'Магазин сохранен. токен тестового контура: заказы в нем ненастоящие' })
    expect(sent[0]!.p).toEqual({ token: sandbox, inn: '' })
  })

  it.each<[string, Payload, { ok: boolean; text: string }]>([
    ['an error', { error: 'wb: token rejected' }, { ok: false, text: 'Token rejected' }],
    ['no confirmation', {}, { ok: false, text: 'Сервер не подтвердил сохранение. Попробуйте еще раз' }],
  ])('a save answered with %s', async (_what, answer, result) => {
    expect(await saveShop(async () => answer, { title: '', token: TOKEN, inn: '' })).toEqual(result)
  })

  it.each<[string, () => Promise<Payload>, string]>([
    ['a time-out', () => Promise.reject(new Error('timeout')), 'Сервер не ответил вовремя. Попробуйте еще раз.'],
    ['no connection', () => Promise.reject(new Error('нет соединения с сервером')), 'Не удалось выполнить. Проверьте связь и повторите.'],
  ])('a failure by %s', async (_what, ask, text) => {
    expect(await saveShop(ask, { title: '', token: TOKEN, inn: '' })).toEqual({ ok: false, text })
    expect(await deleteShop(ask, '1')).toEqual({ ok: false, text })
  })

  it('a saved shop is checked by its seller id: the seller, the expiry; an expired token is refused', async () => {
    const { ask, sent } = seller()
    const now = Date.parse('2026-12-11T00:00:00Z')
    expect(await checkShop(ask, { sellerId: '4021117' }, now)).toEqual({ ok: true, text: 'Магазин: ООО «Лесная торговля». Токен действует до 30.05.27' })
    expect(sent.at(-1)!.p).toEqual({ sellerId: '4021117' })
    expect(await checkShop(ask, { sellerId: '4021988' }, now)).toEqual({ ok: false, text: 'Срок токена прошел' })
    expect(await checkShop(ask, { token: 'a.b.c' }, now)).toMatchObject({ ok: true })
    expect(await checkShop(async () => ({ valid: false }), { token: 'a.b.c' }, now)).toEqual({ ok: false, text: 'Wildberries не принял токен' })
  })

  it('deleting a shop takes it and its tasks away', async () => {
    const { ask, backend } = seller()
    expect(await deleteShop(ask, '4021988')).toEqual({ ok: true, text: 'Магазин удален' })
    const s = wbState(backend, 'acc-lesnaya')
    expect(s.shops.map((x) => x.sellerId)).toEqual(['4021117'])
    expect(s.tasks.every((t) => t.sellerId === '4021117')).toBe(true)
    expect(await deleteShop(ask, '4021988')).toEqual({ ok: false, text: 'Магазин не найден' })
  })

  it('row texts: seller and mark, the expiry (highlighted once past)', () => {
    const now = Date.parse('2026-12-11T00:00:00Z')
    expect(sellerLine({ sellerName: 'ИП Смирнова', tradeMark: 'Kids' })).toBe('Магазин: ИП Смирнова · марка Kids')
    expect(expiryText({ tokenExpiresAt: '2027-05-30T00:00:00Z', tokenExpired: false }, now)).toEqual({ text: 'Токен действует до 30.05.27', expired: false })
    expect(expiryText({ tokenExpiresAt: '2026-11-01T00:00:00Z', tokenExpired: false }, now)).toEqual({ text: 'Срок токена прошел 01.11.26 — нужен новый токен', expired: true })
    expect(expiryText({ tokenExpiresAt: '2027-05-30T00:00:00Z', tokenExpired: true }, now)?.expired).toBe(true)
    expect(cleanError('WB: неверный токен')).toBe('Неверный токен')
  })
})
