import { typedNumberWalks, underLocale } from './typedNumbers'

underLocale('en-US', 'C')
typedNumberWalks('C')
